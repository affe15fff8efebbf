// Converts a whole file off the page's thread, in slices, reporting its
// progress; the result goes back as a Blob.
// The library is loaded by a dynamic import, so that the handler is in
// place before the engine is ready: a message that comes while a static
// import is still being evaluated (the engine instantiates itself with a
// top-level await) is not delivered to a handler set after it.
const library = import("./lib/index.js");

const SLICE = 4 << 20;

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
  const parts = [];
  try {
    const { Big5PlusConverter } = await library;
    const converter = new Big5PlusConverter({ ...options, from });
    // The next slice is read while this one converts.
    const read = (at) => file.slice(at, at + SLICE).arrayBuffer();
    let next = read(0);
    for (let at = 0; at < file.size; at += SLICE) {
      const bytes = new Uint8Array(await next);
      if (at + SLICE < file.size) next = read(at + SLICE);
      const last = at + SLICE >= file.size;
      const out = converter.convert(bytes, { stream: !last });
      if (out.length) parts.push(out);
      self.postMessage({ type: "progress", done: Math.min(file.size, at + SLICE), total: file.size });
    }
    if (file.size === 0) parts.push(converter.convert(new Uint8Array(0)));
    const blob = new Blob(parts, { type: from === "BIG5+" ? "text/plain;charset=utf-8" : "application/octet-stream" });
    self.postMessage({ type: "done", blob, errors, first, ms: performance.now() - started });
  } catch (e) {
    self.postMessage({ type: "failed", message: e.message, kind: e.kind, offset: e.offset });
  }
};
