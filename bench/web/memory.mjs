// Resident memory of a 100 MB file converted by streaming in Node: BIG5+ to
// UTF-8 bytes and BIG5+ to strings, read in chunks of the size given
// (default 64 KiB) and written to /dev/null. Prints the chunk size, the
// resident memory before and the peak during each conversion.
// Usage: node --expose-gc bench/web/memory.mjs [--mb N] [--chunk BYTES]
import { createReadStream, createWriteStream, mkdtempSync, rmSync, openSync, writeSync, closeSync } from "node:fs";
import { Readable, Writable } from "node:stream";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const b = await import(path.join(ROOT, "js/big5plus/lib/index.js"));
const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? Number(args[args.indexOf(name) + 1]) : fallback);
const mb = option("--mb", 100);
const chunk = option("--chunk", 65536);

// The parent writes the file; each case's process is given its name.
const given = args.includes("--file") ? args[args.indexOf("--file") + 1] : null;
const work = given ? null : mkdtempSync(path.join(tmpdir(), "big5plus-memory-"));
const file = given ?? path.join(work, "in.big5p");
if (!given) {
  const unit = b.encode("BIG5+ \u4e00\u4e8c\u4e09\u7e41\u9ad4\u4e2d\u6587, line after line.\n".repeat(1000));
  const fd = openSync(file, "w");
  for (let n = 0; n < mb * 1e6; n += unit.length) writeSync(fd, unit);
  closeSync(fd);
}

const mib = (n) => (n / 1048576).toFixed(1);
let peak = 0;
const sample = setInterval(() => (peak = Math.max(peak, process.memoryUsage.rss())), 5);

async function measure(name, transform) {
  globalThis.gc?.();
  const before = process.memoryUsage.rss();
  peak = before;
  const source = Readable.toWeb(createReadStream(file, { highWaterMark: chunk }));
  const sink = Writable.toWeb(createWriteStream("/dev/null"));
  const t = performance.now();
  await source.pipeThrough(transform).pipeTo(sink);
  const ms = performance.now() - t;
  peak = Math.max(peak, process.memoryUsage.rss());
  console.log(`| ${name} | ${mib(chunk)} MiB | ${mib(before)} MiB | ${mib(peak)} MiB | ${mib(peak - before)} MiB | ${(mb / (ms / 1000)).toFixed(0)} MB/s |`);
}

// Each case in a process of its own (--case N runs one), so that none
// inherits what another left to the collector.
const CASES = [
  // The same pipe without a conversion: what the streams themselves cost.
  ["no conversion (a TransformStream passing the chunks on)", () => new TransformStream()],
  ["BIG5+ to UTF-8 (Big5PlusConverterStream)", () => new b.Big5PlusConverterStream()],
  ["BIG5+ to strings (Big5PlusDecoderStream)", () => new b.Big5PlusDecoderStream()],
  // The conversion with its output looked at in the engine's memory and
  // dropped: what the engine itself costs, without the arrays of output.
  ["BIG5+ to UTF-8, output dropped (convertInto)", () => {
    const converter = new b.Big5PlusConverter();
    const drop = () => {};
    return new TransformStream({
      transform(chunk) {
        converter.convertInto(chunk, drop, { stream: true });
      },
      flush() {
        converter.convertInto(undefined, drop);
      },
    });
  }],
];
try {
  const only = option("--case", -1);
  if (only >= 0) {
    await measure(CASES[only][0], CASES[only][1]());
  } else {
    console.log(`${mb} MB of BIG5+ streamed from a file to /dev/null`);
    console.log("| Conversion | chunk | RSS before | peak RSS | peak - before | speed |");
    console.log("|---|---:|---:|---:|---:|---:|");
    for (let i = 0; i < CASES.length; i++) {
      const extra = process.execArgv.concat([fileURLToPath(import.meta.url), ...args, "--case", String(i), "--file", file]);
      process.stdout.write(execFileSync(process.execPath, extra, { encoding: "utf8" }));
    }
  }
} finally {
  clearInterval(sample);
  if (work) rmSync(work, { recursive: true, force: true });
}
