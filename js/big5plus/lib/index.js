// BIG5+ for JavaScript: decoding into strings and encoding strings, BIG5+
// to and from UTF-8 bytes, streaming coders and TransformStream classes,
// through the engine compiled to WebAssembly.
import {
  wasm, heap, words, PIECE, inPtr, outPtr, OUT_CAP, PAIR, POLICY, STATUS, KIND,
} from "./engine.js";

const hasBuffer = typeof Buffer === "function" && typeof Buffer.from === "function";
const utf16Decoder = hasBuffer ? null : new TextDecoder("utf-16le");
let nodeHeap = null;

// A Node Buffer over the module's memory (a new one after growth).
function nodeView() {
  const bytes = heap();
  if (nodeHeap === null || nodeHeap.buffer !== bytes.buffer) nodeHeap = Buffer.from(bytes.buffer);
  return nodeHeap;
}

function unitsToString(ptr, n) {
  if (hasBuffer) return nodeView().toString("utf16le", ptr, ptr + n);
  return utf16Decoder.decode(heap().subarray(ptr, ptr + n));
}

function hex(bytes) {
  return Array.from(bytes, (b) => b.toString(16).toUpperCase().padStart(2, "0")).join(" ");
}

function codePointName(cp) {
  return "U+" + cp.toString(16).toUpperCase().padStart(4, "0");
}

/** An error of a conversion under the fatal policy: where and what. */
export class Big5PlusError extends TypeError {
  constructor(info) {
    const where = `at position ${info.offset}`;
    let message;
    if (info.kind === "unwritable") message = `cannot convert ${codePointName(info.codePoint)} to BIG5+ ${where}`;
    else if (info.kind === "incomplete") message = `cannot convert: incomplete character ${where}: ${hex(info.bytes)}`;
    else message = `cannot convert: illegal input sequence ${where}: ${hex(info.bytes)}`;
    super(message);
    this.name = "Big5PlusError";
    this.kind = info.kind;
    this.offset = info.offset;
    this.bytes = info.bytes;
    this.codePoint = info.codePoint;
  }
}

function policyOf(options) {
  if (options.fatal) return POLICY.fatal;
  const errors = options.errors ?? "replace";
  const policy = POLICY[errors];
  if (policy === undefined) throw new RangeError(`big5plus: unknown errors policy ${JSON.stringify(errors)}`);
  return policy;
}

const freed = typeof FinalizationRegistry === "function"
  ? new FinalizationRegistry((ptr) => wasm.b5p_coder_free(ptr))
  : null;

const NO_BYTES = new Uint8Array(0);

// One handle of a pair with its policy, fed in pieces through the scratch
// areas. Input and output are counted in units: bytes, or UTF-16 units for
// a string side.
class Coder {
  constructor(pair, options = {}) {
    this.pair = pair;
    this.policy = policyOf(options);
    this.onError = typeof options.onError === "function" ? options.onError : null;
    const restore = (options.restoreIL ? 1 : 0) | (options.restoreNI ? 2 : 0);
    this.ptr = wasm.b5p_coder_new(pair, this.policy, restore, this.onError ? 1 : 0);
    if (this.ptr === 0) throw new RangeError("big5plus: no memory for a coder");
    freed?.register(this, this.ptr, this);
    this.inUnit = pair === PAIR.ENCODE_UTF16 ? 2 : 1;
    this.outUnit = pair === PAIR.DECODE_UTF16 ? 2 : 1;
    this.restart();
  }

  restart() {
    this.carry = NO_BYTES;
    this.inBytes = 0;
    this.outBytes = 0;
  }

  // Converts length bytes of input, which fill(dest, start, count) places
  // into the module's memory, handing each piece of output to emit(ptr, n).
  // An exception (a fatal error, or one thrown by onError or emit) leaves
  // the coder as new.
  run(length, fill, final, emit) {
    try {
      this.runPieces(length, fill, final, emit);
    } catch (e) {
      this.reset();
      throw e;
    }
  }

  runPieces(length, fill, final, emit) {
    const ptr = this.ptr;
    const r = ptr >>> 2;
    const even = this.inUnit === 2;
    let placed = 0;
    do {
      const carryLength = this.carry.length;
      if (carryLength) heap().set(this.carry, inPtr);
      let take = Math.min(PIECE - carryLength, length - placed);
      if (even) take &= ~1;
      if (take) fill(inPtr + carryLength, placed, take);
      placed += take;
      const total = carryLength + take;
      const last = final && placed === length;
      if (even && take) wasm.b5p_swap_units(inPtr + carryLength, take >>> 1);
      let at = 0;
      for (;;) {
        wasm.b5p_convert(ptr, inPtr + at, total - at, outPtr, OUT_CAP, last ? 1 : 0);
        let w = words();
        const status = w[r];
        at += w[r + 1];
        let written = w[r + 2];
        if (written) {
          emit(outPtr, written);
          this.outBytes += written;
        }
        if (status === STATUS.DONE) break;
        if (status === STATUS.FULL) continue;
        const info = this.errorInfo(at, w[r + 3], w[r + 4], w[r + 5]);
        if (this.policy === POLICY.fatal) throw new Big5PlusError(info);
        this.onError(info);
        wasm.b5p_resolve(ptr, inPtr + at, outPtr, OUT_CAP);
        w = words();
        at += w[r + 1];
        written = w[r + 2];
        if (written) {
          emit(outPtr, written);
          this.outBytes += written;
        }
      }
      this.inBytes += at;
      this.carry = at < total ? heap().slice(inPtr + at, inPtr + total) : NO_BYTES;
    } while (placed < length);
    if (final) this.restart();
  }

  errorInfo(at, kindCode, length, codePoint) {
    const kind = KIND[kindCode];
    const info = {
      kind,
      offset: (this.inBytes + at) / this.inUnit,
      outputOffset: this.outBytes / this.outUnit,
      length: length / this.inUnit,
      bytes: heap().slice(inPtr + at, inPtr + at + length),
      codePoint: kind === "unwritable" ? codePoint : undefined,
    };
    if (this.inUnit === 2) {
      // The bytes of a string's character are its UTF-16 code, big-endian.
      info.character = String.fromCodePoint(codePoint);
    }
    return info;
  }

  reset() {
    wasm.b5p_coder_reset(this.ptr);
    this.restart();
  }

  free() {
    freed?.unregister(this);
    wasm.b5p_coder_free(this.ptr);
    this.ptr = 0;
  }
}

// Coders of the one-shot functions, one for each pair, policy and
// restoration, kept for reuse: a conversion leaves its coder as new. Those
// with an onError callback are made for the call and freed after it.
const shared = new Map();

function withCoder(pair, options, use) {
  if (typeof options.onError === "function") {
    const coder = new Coder(pair, options);
    try {
      return use(coder);
    } finally {
      coder.free();
    }
  }
  const key = `${pair}:${policyOf(options)}:${options.restoreIL ? 1 : 0}${options.restoreNI ? 1 : 0}`;
  let coder = shared.get(key);
  if (coder === undefined) {
    coder = new Coder(pair, options);
    shared.set(key, coder);
  }
  return use(coder);
}

function toBytes(input) {
  if (input === undefined) return NO_BYTES;
  if (input instanceof Uint8Array) return input;
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  if (input instanceof ArrayBuffer || (typeof SharedArrayBuffer === "function" && input instanceof SharedArrayBuffer)) {
    return new Uint8Array(input);
  }
  throw new TypeError("big5plus: input must be an ArrayBuffer or a view of one");
}

function fillBytes(bytes) {
  return (dest, start, count) => heap().set(bytes.subarray(start, start + count), dest);
}

function fillUnits(text) {
  if (hasBuffer) {
    return (dest, start, count) => {
      nodeView().write(text.substring(start >>> 1, (start + count) >>> 1), dest, count, "utf16le");
    };
  }
  return (dest, start, count) => {
    const units = new Uint16Array(heap().buffer, dest, count >>> 1);
    const from = start >>> 1;
    for (let i = 0; i < units.length; i++) units[i] = text.charCodeAt(from + i);
  };
}

function joinBytes(parts, total) {
  if (parts.length === 1) return parts[0];
  const out = new Uint8Array(total);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

function decodeWith(coder, bytes, final) {
  let text = "";
  coder.run(bytes.length, fillBytes(bytes), final, (ptr, n) => {
    text += unitsToString(ptr, n);
  });
  return text;
}

function bytesWith(coder, length, fill, final) {
  const parts = [];
  let total = 0;
  coder.run(length, fill, final, (ptr, n) => {
    parts.push(heap().slice(ptr, ptr + n));
    total += n;
  });
  return parts.length === 0 ? new Uint8Array(0) : joinBytes(parts, total);
}

/**
 * A decoder of BIG5+ into strings, as TextDecoder: `decode(bytes, {stream:
 * true})` keeps a character cut at the end of a chunk for the next call.
 */
export class Big5PlusDecoder {
  constructor(options = {}) {
    this.coder = new Coder(PAIR.DECODE_UTF16, options);
    this.fatal = this.coder.policy === POLICY.fatal;
    this.errors = Object.keys(POLICY).find((k) => POLICY[k] === this.coder.policy);
  }
  get encoding() {
    return "big5plus";
  }
  decode(input, options = {}) {
    return decodeWith(this.coder, toBytes(input), !options.stream);
  }
}

/**
 * An encoder of strings into BIG5+: `encode(text, {stream: true})` keeps a
 * high surrogate at the end of a chunk for the next call.
 */
export class Big5PlusEncoder {
  constructor(options = {}) {
    this.coder = new Coder(PAIR.ENCODE_UTF16, options);
  }
  get encoding() {
    return "big5plus";
  }
  encode(text = "", options = {}) {
    const s = String(text);
    return bytesWith(this.coder, 2 * s.length, fillUnits(s), !options.stream);
  }
}

/**
 * A converter of bytes: BIG5+ to UTF-8 (`from: "BIG5+"`, the default) or
 * UTF-8 to BIG5+ (`from: "UTF-8"`), `convert(bytes, {stream: true})`.
 */
export class Big5PlusConverter {
  constructor(options = {}) {
    const from = String(options.from ?? "BIG5+").toUpperCase();
    if (from !== "BIG5+" && from !== "UTF-8") throw new RangeError(`big5plus: cannot convert from ${from}`);
    this.from = from;
    this.to = from === "BIG5+" ? "UTF-8" : "BIG5+";
    this.coder = new Coder(from === "BIG5+" ? PAIR.DECODE_UTF8 : PAIR.ENCODE_UTF8, options);
  }
  convert(input, options = {}) {
    const bytes = toBytes(input);
    return bytesWith(this.coder, bytes.length, fillBytes(bytes), !options.stream);
  }

  /**
   * As convert, but each piece of output goes to sink(view), a view of the
   * engine's memory that holds only until sink returns (copy what is kept):
   * no array is made for the output.
   */
  convertInto(input, sink, options = {}) {
    const bytes = toBytes(input);
    this.coder.run(bytes.length, fillBytes(bytes), !options.stream, (ptr, n) => sink(heap().subarray(ptr, ptr + n)));
  }
}

/** BIG5+ bytes to a string. */
export function decode(input, options = {}) {
  const bytes = toBytes(input);
  return withCoder(PAIR.DECODE_UTF16, options, (coder) => decodeWith(coder, bytes, true));
}

/** A string to BIG5+ bytes. */
export function encode(text, options = {}) {
  const s = String(text);
  return withCoder(PAIR.ENCODE_UTF16, options, (coder) => bytesWith(coder, 2 * s.length, fillUnits(s), true));
}

/** BIG5+ bytes to UTF-8 bytes. */
export function big5plusToUtf8(input, options = {}) {
  const bytes = toBytes(input);
  return withCoder(PAIR.DECODE_UTF8, options, (coder) => bytesWith(coder, bytes.length, fillBytes(bytes), true));
}

/** UTF-8 bytes to BIG5+ bytes. */
export function utf8ToBig5plus(input, options = {}) {
  const bytes = toBytes(input);
  return withCoder(PAIR.ENCODE_UTF8, options, (coder) => bytesWith(coder, bytes.length, fillBytes(bytes), true));
}

/** Streams API: BIG5+ byte chunks in, strings out. */
export class Big5PlusDecoderStream extends TransformStream {
  constructor(options = {}) {
    const decoder = new Big5PlusDecoder(options);
    super({
      transform(chunk, controller) {
        const text = decoder.decode(chunk, { stream: true });
        if (text) controller.enqueue(text);
      },
      flush(controller) {
        const text = decoder.decode();
        if (text) controller.enqueue(text);
      },
    });
    this.encoding = "big5plus";
  }
}

/** Streams API: strings in, BIG5+ byte chunks out. */
export class Big5PlusEncoderStream extends TransformStream {
  constructor(options = {}) {
    const encoder = new Big5PlusEncoder(options);
    super({
      transform(chunk, controller) {
        const bytes = encoder.encode(chunk, { stream: true });
        if (bytes.length) controller.enqueue(bytes);
      },
      flush(controller) {
        const bytes = encoder.encode("");
        if (bytes.length) controller.enqueue(bytes);
      },
    });
    this.encoding = "big5plus";
  }
}

/** Streams API: byte chunks in, converted byte chunks out (see Big5PlusConverter). */
export class Big5PlusConverterStream extends TransformStream {
  constructor(options = {}) {
    const converter = new Big5PlusConverter(options);
    super({
      transform(chunk, controller) {
        const bytes = converter.convert(chunk, { stream: true });
        if (bytes.length) controller.enqueue(bytes);
      },
      flush(controller) {
        const bytes = converter.convert(undefined);
        if (bytes.length) controller.enqueue(bytes);
      },
    });
  }
}
