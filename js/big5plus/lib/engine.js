// The WebAssembly engine: instantiating the module and the calls into it.
// The module's memory holds one scratch input and one scratch output area
// that every coder uses in turn (conversions are synchronous), so memory
// stays the same whatever the size of a text.
import wasmBase64 from "./engine_wasm.js";

function base64Bytes(text) {
  if (typeof Buffer === "function") return Buffer.from(text, "base64");
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

let memory = null;
let stderr = "";
const decoderForMessages = new TextDecoder();

// What the module needs from its host: exit and writes (an assertion's
// message, which becomes an exception), no environment, memory growth.
const imports = {
  env: { emscripten_notify_memory_growth() {} },
  wasi_snapshot_preview1: {
    proc_exit(code) {
      throw new Error(`big5plus engine stopped (${code}): ${stderr.trim()}`);
    },
    environ_sizes_get(countPtr, sizePtr) {
      const view = new DataView(memory.buffer);
      view.setUint32(countPtr, 0, true);
      view.setUint32(sizePtr, 0, true);
      return 0;
    },
    environ_get() {
      return 0;
    },
    fd_close() {
      return 0;
    },
    fd_seek() {
      return 70; // ESPIPE
    },
    fd_write(fd, iovs, iovsLen, writtenPtr) {
      const view = new DataView(memory.buffer);
      let written = 0;
      for (let i = 0; i < iovsLen; i++) {
        const ptr = view.getUint32(iovs + 8 * i, true);
        const len = view.getUint32(iovs + 8 * i + 4, true);
        stderr += decoderForMessages.decode(new Uint8Array(memory.buffer, ptr, len));
        written += len;
      }
      view.setUint32(writtenPtr, written, true);
      return 0;
    },
  },
};

const { instance } = await WebAssembly.instantiate(base64Bytes(wasmBase64), imports);
export const wasm = instance.exports;
memory = wasm.memory;
wasm._initialize();

// Input bytes converted per call, and the scratch areas.
export const PIECE = 1 << 20;
export const IN_CAP = PIECE + 16;
export const OUT_CAP = 2 * PIECE + 256;
export const inPtr = wasm.b5p_alloc(IN_CAP);
export const outPtr = wasm.b5p_alloc(OUT_CAP);
if (inPtr === 0 || outPtr === 0) throw new Error("big5plus: no memory for the engine");

let bytesView = new Uint8Array(memory.buffer);
let wordsView = new Uint32Array(memory.buffer);

// The module's memory as bytes and as 32-bit words (new views after growth).
export function heap() {
  if (bytesView.buffer !== memory.buffer) {
    bytesView = new Uint8Array(memory.buffer);
    wordsView = new Uint32Array(memory.buffer);
  }
  return bytesView;
}
export function words() {
  heap();
  return wordsView;
}

export const PAIR = { DECODE_UTF16: 0, ENCODE_UTF16: 1, DECODE_UTF8: 2, ENCODE_UTF8: 3 };
export const POLICY = { fatal: 0, replace: 1, ignore: 2, hex: 3 };
export const STATUS = { DONE: 0, FULL: 1, STOPPED: 2 };
export const KIND = { 1: "illegal", 2: "incomplete", 3: "unwritable" };
