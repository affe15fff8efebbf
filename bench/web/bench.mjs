// The JavaScript package against TextDecoder("big5") (Node and Chromium) and
// iconv-lite's big5 (Node), on text that needs no extension code (plain Big5
// reads it the same), with every figure of a row from the same run.
// Usage: (cd bench/web && npm ci) && node bench/web/bench.mjs [--mb N] [--no-browser]
// after scripts/build-wasm.sh. Figures are MB/s of BIG5+ bytes, best of the runs.
import { readFileSync, writeFileSync, mkdtempSync, rmSync, existsSync, createReadStream, createWriteStream } from "node:fs";
import { pipeline } from "node:stream/promises";
import { Transform } from "node:stream";
import { createServer } from "node:http";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const require = createRequire(path.join(ROOT, "bench/web/package.json"));
const iconv = require("iconv-lite");
const b = await import(path.join(ROOT, "js/big5plus/lib/index.js"));
const args = process.argv.slice(2);
const mb = Number(args[args.indexOf("--mb") + 1]) || 16;
const RUNS = 7;

// Text from the bundled sample whose every character plain Big5 reads as
// BIG5+ does, repeated to the size asked.
function plainText() {
  const big5 = new TextDecoder("big5");
  const chars = Array.from(readFileSync(path.join(ROOT, "samples/sample.utf8"), "utf8")).filter((c) => {
    try {
      return big5.decode(b.encode(c, { fatal: true })) === c;
    } catch {
      return false;
    }
  });
  const unit = chars.join("");
  return unit.repeat(Math.ceil((mb << 20) / b.encode(unit).length));
}

function best(fn) {
  fn();
  let min = Infinity;
  for (let i = 0; i < RUNS; i++) {
    const t = performance.now();
    fn();
    min = Math.min(min, performance.now() - t);
  }
  return min;
}

async function bestAsync(fn) {
  await fn();
  let min = Infinity;
  for (let i = 0; i < RUNS; i++) {
    const t = performance.now();
    await fn();
    min = Math.min(min, performance.now() - t);
  }
  return min;
}

const text = plainText();
const bytes = b.encode(text, { fatal: true });
const buffer = Buffer.from(bytes);
const size = bytes.length / 1e6;
const rate = (ms) => size / (ms / 1000);
const check = (ok, what) => {
  if (!ok) throw new Error(`results differ: ${what}`);
};
check(b.decode(bytes) === new TextDecoder("big5").decode(bytes), "TextDecoder");
check(iconv.decode(buffer, "big5") === text && Buffer.compare(iconv.encode(text, "big5"), buffer) === 0, "iconv-lite");

const rows = [];
const row = (what, ours, theirs, name) =>
  rows.push([what, rate(ours).toFixed(0), rate(theirs).toFixed(0), name, (theirs / ours).toFixed(2)]);

const td = new TextDecoder("big5");
const nodeDecode = best(() => b.decode(bytes));
row("Node: decode", nodeDecode, best(() => td.decode(bytes)), 'TextDecoder("big5")');
row("Node: decode", best(() => b.decode(bytes)), best(() => iconv.decode(buffer, "big5")), "iconv-lite decode");
row("Node: encode", best(() => b.encode(text)), best(() => iconv.encode(text, "big5")), "iconv-lite encode");
const utf8Bytes = new TextEncoder().encode(text);
row("Node: BIG5+ to UTF-8 bytes", best(() => b.big5plusToUtf8(bytes)), best(() => Buffer.from(iconv.decode(buffer, "big5"), "utf8")),
  "iconv-lite decode + UTF-8");
row("Node: UTF-8 bytes to BIG5+", best(() => b.utf8ToBig5plus(utf8Bytes)), best(() => iconv.encode(new TextDecoder().decode(utf8Bytes), "big5")),
  "UTF-8 + iconv-lite encode");

if (!args.includes("--no-browser")) {
  const puppeteer = (await import(path.join(ROOT, "tests/web/node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js"))).default;
  const server = createServer((req, res) => {
    let file = path.join(ROOT, "web", path.normalize(new URL(req.url, "http://x").pathname));
    if (file.endsWith("/")) file += "index.html";
    if (!existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    const type = { ".js": "text/javascript", ".html": "text/html", ".css": "text/css" }[path.extname(file)];
    res.writeHead(200, { "content-type": type ?? "application/octet-stream" }).end(readFileSync(file));
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const work = mkdtempSync(path.join(tmpdir(), "big5plus-bench-"));
  const chromium = process.env.BIG5P_CHROMIUM || execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  const launchArgs = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) launchArgs.push("--no-sandbox");
  if (process.env.BIG5P_CHROMIUM_FLAGS) launchArgs.push(...process.env.BIG5P_CHROMIUM_FLAGS.split(" "));
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: launchArgs, userDataDir: path.join(work, "p") });
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    const [ours, theirs, enc] = await page.evaluate(async (text, runs) => {
      const b = await import("/lib/index.js");
      const bytes = b.encode(text);
      const td = new TextDecoder("big5");
      if (b.decode(bytes) !== td.decode(bytes)) throw new Error("results differ in the browser");
      const best = (fn) => {
        fn();
        let min = Infinity;
        for (let i = 0; i < runs; i++) {
          const t = performance.now();
          fn();
          min = Math.min(min, performance.now() - t);
        }
        return min;
      };
      return [best(() => b.decode(bytes)), best(() => td.decode(bytes)), best(() => b.encode(text))];
    }, text, RUNS);
    row("Chromium: decode", ours, theirs, 'TextDecoder("big5")');
    rows.push(["Chromium: encode", rate(enc).toFixed(0), "", "(no encoder to compare)", ""]);

    // The page: a 100 MB file through its worker, against the package in
    // Node converting the same bytes in the worker's slices.
    const large = path.join(work, "large.big5p");
    const copies = Math.ceil(100e6 / bytes.length);
    const whole = new Uint8Array(bytes.length * copies);
    for (let i = 0; i < copies; i++) whole.set(bytes, i * bytes.length);
    writeFileSync(large, whole);
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => window.converterReady === true);
    await (await page.$("#file")).uploadFile(large);
    let pageMs = Infinity;
    let pageTimes = null;
    for (let i = 0; i < 5; i++) {
      await page.evaluate(() => (window.lastConversion = null));
      await page.click("#convert");
      await page.waitForFunction(() => window.lastConversion !== null, { timeout: 600000 });
      const { ms, times } = await page.evaluate(() => window.lastConversion);
      if (ms < pageMs) pageTimes = times;
      pageMs = Math.min(pageMs, ms);
    }
    // The package in Node on the same file: the bytes already in memory in
    // the worker's chunks, and as a user converts a file to a file (read
    // from the page cache, written to a file beside it; the page's figure
    // ends at its Blob, which is in memory).
    const READ = 8 << 20;
    const nodeMs = best(() => {
      const c = new b.Big5PlusConverter();
      for (let at = 0; at < whole.length; at += READ) c.convert(whole.subarray(at, at + READ), { stream: true });
      c.convert();
    });
    const output = path.join(work, "large.utf8");
    const pageSize = await page.evaluate(() => window.lastConversion.blob.size);
    check(pageSize === b.big5plusToUtf8(whole).length, "the page's output");
    const fileMs = best(() => writeFileSync(output, b.big5plusToUtf8(readFileSync(large))));
    const streamMs = await bestAsync(() => {
      const c = new b.Big5PlusConverter();
      const transform = new Transform({
        transform(chunk, encoding, done) {
          done(null, c.convert(chunk, { stream: true }));
        },
        flush(done) {
          done(null, c.convert());
        },
      });
      return pipeline(createReadStream(large, { highWaterMark: 1 << 20 }), transform, createWriteStream(output));
    });
    const wholeMb = whole.length / 1e6;
    const pageRow = (ms, name) => rows.push([`page: ${wholeMb.toFixed(0)} MB file to UTF-8 in its worker`,
      (wholeMb / (pageMs / 1000)).toFixed(0), (wholeMb / (ms / 1000)).toFixed(0), name, (ms / pageMs).toFixed(2)]);
    pageRow(nodeMs, "Node, the bytes in memory");
    pageRow(fileMs, "Node, readFileSync + writeFileSync");
    pageRow(streamMs, "Node, fs streams of 1 MiB");
    const round = (k, v) => (typeof v === "number" ? Math.round(v) : v);
    console.log(`page's worker, ms: ${JSON.stringify(pageTimes, round)}, all ${Math.round(pageMs)}; ` +
      `Node, ms: in memory ${Math.round(nodeMs)}, file to file ${Math.round(fileMs)}, streams ${Math.round(streamMs)}`);
  } finally {
    await browser.close();
    server.close();
    rmSync(work, { recursive: true, force: true });
  }
}

console.log(`${size.toFixed(1)} MB of BIG5+ (ASCII and plain Big5 from the sample), best of ${RUNS} runs, MB/s`);
console.log("| Case | big5plus | other | other is | big5plus / other |");
console.log("|---|---:|---:|---|---:|");
for (const r of rows) console.log(`| ${r[0]} | ${r[1]} | ${r[2]} | ${r[3]} | ${r[4]} |`);
