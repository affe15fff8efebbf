// Converts a whole file off the page's thread, in slices, reporting its
// progress; the result goes back as a Blob.
// The library is loaded by a dynamic import, so that the handler is in
// place before the engine is ready: a message that comes while a static
// import is still being evaluated (the engine instantiates itself with a
// top-level await) is not delivered to a handler set after it.
const library = import("./lib/index.js");

// A slice and what a cut character carries over fit in one piece of the
// engine (1 MiB), so that each slice's output is one copy out of it.
const SLICE = (1 << 20) - 16;
const READ_AHEAD = 4;
// The output is copied into one reused buffer of 16 MiB, and each full
// buffer into a Blob: no array is made for each piece (making large fresh
// arrays is what costs most here), and a Blob of a few large parts is
// quicker to make than one of a part per slice.
const PART = 16 << 20;

class Stager {
  constructor() {
    this.blobs = [];
    this.buffer = new Uint8Array(PART);
    this.used = 0;
  }
  add(piece) {
    for (let at = 0; at < piece.length;) {
      if (this.used === PART) this.flush();
      const n = Math.min(piece.length - at, PART - this.used);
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
  // Where the time went: waiting for slices, converting, making the Blob.
  const times = { read: 0, convert: 0, blob: 0 };
  try {
    const { Big5PlusConverter } = await library;
    const converter = new Big5PlusConverter({ ...options, from });
    // Slices are read a few ahead while one converts.
    const read = (at) => file.slice(at, at + SLICE).arrayBuffer();
    const ahead = [];
    for (let k = 0; k < READ_AHEAD; k++) ahead.push(read(k * SLICE));
    const staging = new Stager();
    const add = (piece) => staging.add(piece);
    for (let at = 0; at < file.size; at += SLICE) {
      let t = performance.now();
      const bytes = new Uint8Array(await ahead.shift());
      times.read += performance.now() - t;
      ahead.push(read(at + READ_AHEAD * SLICE));
      const last = at + SLICE >= file.size;
      t = performance.now();
      converter.convertInto(bytes, add, { stream: !last });
      times.convert += performance.now() - t;
      self.postMessage({ type: "progress", done: Math.min(file.size, at + SLICE), total: file.size });
    }
    if (file.size === 0) converter.convertInto(new Uint8Array(0), add);
    staging.flush();
    const t = performance.now();
    const blob = new Blob(staging.blobs, { type: from === "BIG5+" ? "text/plain;charset=utf-8" : "application/octet-stream" });
    times.blob = performance.now() - t;
    self.postMessage({ type: "done", blob, errors, first, times, ms: performance.now() - started });
  } catch (e) {
    self.postMessage({ type: "failed", message: e.message, kind: e.kind, offset: e.offset });
  }
};
