// Converts a whole file off the page's thread, in chunks, reporting its
// progress; the result goes back as a Blob.
// The library is loaded by a dynamic import, so that the handler is in
// place before the engine is ready: a message that comes while a static
// import is still being evaluated (the engine instantiates itself with a
// top-level await) is not delivered to a handler set after it.
const library = import("./lib/index.js");

// The file is read as a byte stream into one reused buffer of 8 MiB
// (BYOB), and each full buffer converted at once; where a browser has no
// BYOB reader for files, the stream's own chunks are converted as they
// come. Either way the input held at any time is a few MiB.
const READ = 8 << 20;
// The output is copied into one reused buffer of 64 MiB, and each full
// buffer into a Blob: no array is made for each piece of output (making
// large fresh arrays is what costs most here), and each Blob made costs a
// round trip to the browser besides its copy, so the parts are few and
// large. The staging buffer is the only copy of the output the worker
// holds besides the Blobs.
const PART = 64 << 20;

class Stager {
  constructor(size) {
    this.blobs = [];
    this.buffer = new Uint8Array(size);
    this.used = 0;
  }
  add(piece) {
    for (let at = 0; at < piece.length;) {
      if (this.used === this.buffer.length) this.flush();
      const n = Math.min(piece.length - at, this.buffer.length - this.used);
      this.buffer.set(piece.subarray(at, at + n), this.used);
      this.used += n;
      at += n;
    }
  }
  flush() {
    if (this.used > 0) this.blobs.push(new Blob([this.buffer.subarray(0, this.used)]));
    this.used = 0;
  }
}
// The file's bytes in chunks, timing the waits for them in times.read.
async function* chunks(file, times) {
  let reader;
  try {
    reader = file.stream().getReader({ mode: "byob" });
  } catch {
    reader = null;
  }
  if (reader === null) {
    reader = file.stream().getReader();
    for (;;) {
      const t = performance.now();
      const { value, done } = await reader.read();
      times.read += performance.now() - t;
      if (done) return;
      yield value;
    }
  }
  // Each read hands the buffer over and gives it back filled in part:
  // reads go on into the rest of it until it is full or the file ends.
  let buffer = new ArrayBuffer(READ);
  for (let ended = false; !ended;) {
    let used = 0;
    const t = performance.now();
    while (used < READ) {
      const { value, done } = await reader.read(new Uint8Array(buffer, used, READ - used));
      if (value) buffer = value.buffer;
      if (done) {
        ended = true;
        break;
      }
      used += value.length;
    }
    times.read += performance.now() - t;
    if (used) yield new Uint8Array(buffer, 0, used);
  }
}

self.onmessage = async ({ data }) => {
  const { file, from, policy, restore } = data;
  let errors = 0;
  let first = null;
  const options = {
    errors: policy === "fatal" ? "replace" : policy,
    fatal: policy === "fatal",
    restoreIL: restore,
    restoreNI: restore,
  };
  if (policy !== "fatal") {
    options.onError = (info) => {
      if (errors++ === 0) first = { kind: info.kind, offset: info.offset };
    };
  }
  const started = performance.now();
  // Where the time went: waiting for the file, converting, making the Blob.
  const times = { read: 0, convert: 0, blob: 0 };
  try {
    const { Big5PlusConverter } = await library;
    const converter = new Big5PlusConverter({ ...options, from });
    // A small file's output is staged in a buffer of about its size.
    const staging = new Stager(Math.min(PART, 2 * file.size + (1 << 20)));
    const add = (piece) => staging.add(piece);
    let done = 0;
    for await (const bytes of chunks(file, times)) {
      const t = performance.now();
      converter.convertInto(bytes, add, { stream: true });
      times.convert += performance.now() - t;
      done += bytes.length;
      self.postMessage({ type: "progress", done, total: file.size });
    }
    converter.convertInto(new Uint8Array(0), add);
    const t = performance.now();
    staging.flush();
    const blob = new Blob(staging.blobs, { type: from === "BIG5+" ? "text/plain;charset=utf-8" : "application/octet-stream" });
    times.blob = performance.now() - t;
    self.postMessage({ type: "done", blob, errors, first, times, ms: performance.now() - started });
  } catch (e) {
    self.postMessage({ type: "failed", message: e.message, kind: e.kind, offset: e.offset });
  }
};
