// The converter page: choosing or dropping a file, a preview of its text
// with illegal bytes and unwritable characters marked, and the conversion
// of the whole file in a worker with a progress bar.
import { Big5PlusDecoder, encode } from "./lib/index.js";

const PREVIEW_BYTES = 256 * 1024;
const $ = (id) => document.getElementById(id);
let file = null;
let worker = null;

function choose(f) {
  file = f;
  $("file-name").textContent = f ? `${f.name} (${f.size.toLocaleString()} bytes)` : "";
  $("convert").disabled = !f;
  $("download").hidden = true;
  if (f) preview();
}

$("file").addEventListener("change", (e) => choose(e.target.files[0] || null));
const drop = $("drop");
drop.addEventListener("dragover", (e) => {
  e.preventDefault();
  drop.classList.add("over");
});
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (e) => {
  e.preventDefault();
  drop.classList.remove("over");
  if (e.dataTransfer.files.length) choose(e.dataTransfer.files[0]);
});
for (const id of ["direction", "policy", "restore"]) $(id).addEventListener("change", () => file && preview());
$("convert").addEventListener("click", convert);

function settings() {
  const policy = $("policy").value;
  return { from: $("direction").value, policy, restore: $("restore").checked };
}

// The text of a piece with the marks at [start, end) of each error.
function render(text, marks) {
  const out = $("preview");
  out.textContent = "";
  let at = 0;
  for (const m of marks) {
    if (m.start > at) out.append(text.slice(at, m.start));
    const mark = document.createElement("mark");
    mark.className = m.kind;
    mark.title = m.title;
    mark.textContent = text.slice(m.start, m.end);
    out.append(mark);
    at = m.end;
  }
  out.append(text.slice(at));
}

const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).toUpperCase().padStart(2, "0")).join(" ");

async function preview() {
  const f = file;
  const { from, policy, restore } = settings();
  const bytes = new Uint8Array(await f.slice(0, PREVIEW_BYTES).arrayBuffer());
  if (f !== file) return;
  const marks = [];
  let text;
  const shown = policy === "fatal" ? "replace" : policy;
  const options = { errors: shown, restoreIL: restore, restoreNI: restore };
  if (from === "BIG5+") {
    // Marks on the decoded text, over what the policy wrote for each error.
    const width = (info) => (shown === "replace" ? 1 : shown === "hex" ? 6 * info.length : 0);
    const decoder = new Big5PlusDecoder({
      ...options,
      onError: (info) => marks.push({
        kind: info.kind, start: info.outputOffset, end: info.outputOffset + width(info),
        title: `${info.kind} bytes ${hex(info.bytes)} at byte ${info.offset}`,
      }),
    });
    text = decoder.decode(bytes, { stream: f.size > bytes.length });
  } else {
    // Marks on the file's own text, at the characters BIG5+ cannot write.
    text = new TextDecoder("utf-8").decode(bytes, { stream: f.size > bytes.length });
    encode(text, {
      ...options,
      onError: (info) => marks.push({
        kind: info.kind, start: info.offset, end: info.offset + info.length,
        title: `U+${info.codePoint.toString(16).toUpperCase().padStart(4, "0")} has no BIG5+ code (character ${info.offset})`,
      }),
    });
  }
  render(text, marks);
  $("preview-note").textContent =
    `${marks.length} marked` + (f.size > bytes.length ? `, first ${PREVIEW_BYTES / 1024} KiB shown` : "");
}

function outputName(name, from) {
  const base = name.replace(/\.(big5p?|big5plus|txt|utf-?8)$/i, "");
  return from === "BIG5+" ? `${base}.utf8.txt` : `${base}.big5p`;
}

// A worker is started ahead of each conversion, so that its engine is
// ready when Convert is clicked; each conversion has a fresh one.
const startWorker = () => new Worker(new URL("./worker.js", import.meta.url), { type: "module" });
let spare = startWorker();

function convert() {
  if (!file) return;
  const { from, policy, restore } = settings();
  worker?.terminate();
  worker = spare ?? startWorker();
  spare = null;
  const progress = $("progress");
  progress.hidden = false;
  progress.value = 0;
  $("status").textContent = "Converting…";
  $("download").hidden = true;
  $("convert").disabled = true;
  const name = file.name;
  worker.onerror = (e) => {
    $("status").textContent = `Stopped: ${e.message || "the worker failed"}`;
    $("convert").disabled = false;
  };
  worker.onmessage = ({ data }) => {
    if (data.type === "progress") {
      progress.value = data.total ? data.done / data.total : 1;
      $("status").textContent = `Converting… ${Math.round(100 * progress.value)} %`;
      return;
    }
    $("convert").disabled = false;
    worker.terminate();
    worker = null;
    spare = startWorker();
    if (data.type === "failed") {
      $("status").textContent = `Stopped: ${data.message}`;
      return;
    }
    progress.value = 1;
    const link = $("download");
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(data.blob);
    link.download = outputName(name, from);
    link.textContent = `Download ${link.download} (${data.blob.size.toLocaleString()} bytes)`;
    link.hidden = false;
    const errors = data.errors
      ? `${data.errors.toLocaleString()} error${data.errors > 1 ? "s" : ""}, the first (${data.first.kind}) at byte ${data.first.offset}`
      : "no errors";
    $("status").textContent = `Converted in ${(data.ms / 1000).toFixed(2)} s: ${errors}.`;
    window.lastConversion = { blob: data.blob, ms: data.ms, times: data.times, errors: data.errors, name: link.download };
  };
  worker.postMessage({ file, from, policy, restore });
}

window.converterReady = true;
