// The converter page in a real headless browser (Debian's chromium through
// puppeteer-core): the bundled sample both ways, compared with the expected
// files as downloaded; marks on an illegal-rich file; a large file converted
// in the worker with progress while the page keeps running.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync, existsSync, rmSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { ROOT, big5plus as b, mixedBytes, rng, utf8, bytes, TABLE, REVERSE } from "./support.mjs";

const puppeteer = (await import("puppeteer-core")).default;
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

function findChromium() {
  if (process.env.BIG5P_CHROMIUM) return process.env.BIG5P_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {
      // next name
    }
  }
  throw new Error("chromium not found: install it or set BIG5P_CHROMIUM");
}

let server, browser, page, base, work, downloads;
const requests = [];

before(async () => {
  work = mkdtempSync(path.join(tmpdir(), "big5plus-page-"));
  downloads = path.join(work, "downloads");
  // A static server of web/ on the loopback interface.
  server = createServer((req, res) => {
    const file = path.join(ROOT, "web", path.normalize(new URL(req.url, "http://x").pathname));
    if (!file.startsWith(path.join(ROOT, "web")) || !existsSync(file) || file.endsWith("/")) {
      const index = path.join(file, "index.html");
      if (!existsSync(index)) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { "content-type": TYPES[".html"] }).end(readFileSync(index));
      return;
    }
    res.writeHead(200, { "content-type": TYPES[path.extname(file)] ?? "application/octet-stream" });
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${server.address().port}/`;
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({
    executablePath: findChromium(), headless: true, args, userDataDir: path.join(work, "profile"),
  });
  page = await browser.newPage();
  page.on("request", (r) => requests.push(r.url()));
  page.on("pageerror", (e) => {
    throw e;
  });
  const session = await browser.target().createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });
  await page.goto(base, { waitUntil: "load" });
  await page.waitForFunction(() => window.converterReady === true);
});

after(async () => {
  await browser?.close();
  server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

async function choose(file, from, policy) {
  await page.select("#direction", from);
  await page.select("#policy", policy);
  const input = await page.$("#file");
  await input.uploadFile(file);
  await page.waitForFunction((name) => document.getElementById("file-name").textContent.startsWith(name),
    {}, path.basename(file));
}

async function convertAndDownload() {
  await page.evaluate(() => {
    window.lastConversion = null;
  });
  await page.click("#convert");
  await page.waitForFunction(() => window.lastConversion !== null || document.getElementById("status").textContent.startsWith("Stopped"));
  const name = await page.evaluate(() => window.lastConversion?.name);
  assert.ok(name, await page.$eval("#status", (e) => e.textContent));
  const target = path.join(downloads, name);
  rmSync(target, { force: true });
  await page.click("#download");
  for (let i = 0; i < 600 && !(existsSync(target) && !readdirSync(downloads).some((f) => f.endsWith(".crdownload"))); i++) {
    await new Promise((r) => setTimeout(r, 50));
  }
  return readFileSync(target);
}

test("the sample both ways: the downloaded bytes are the expected files", async () => {
  await choose(path.join(ROOT, "samples/sample.big5p"), "BIG5+", "fatal");
  assert.deepEqual(await convertAndDownload(), readFileSync(path.join(ROOT, "samples/sample.utf8")));
  await choose(path.join(ROOT, "samples/sample.utf8"), "UTF-8", "fatal");
  assert.deepEqual(await convertAndDownload(), readFileSync(path.join(ROOT, "samples/sample.big5p")));
});

test("illegal bytes and unwritable characters are marked where they are", async () => {
  const illegal = path.join(work, "illegal.big5p");
  const data = mixedBytes(rng(21), 400);
  writeFileSync(illegal, data);
  const expected = [];
  const text = b.decode(data, { errors: "hex", onError: (e) => expected.push(e) });
  await choose(illegal, "BIG5+", "hex");
  await page.waitForFunction((n) => document.querySelectorAll("#preview mark").length === n, {}, expected.length);
  const marks = await page.$$eval("#preview mark", (ms) => ms.map((m) => [m.className, m.textContent]));
  assert.deepEqual(marks, expected.map((e) => [e.kind, Array.from(e.bytes, (x) => `IL--${x.toString(16).toUpperCase().padStart(2, "0")}`).join("")]));
  assert.equal(await page.$eval("#preview", (e) => e.textContent), text);
  // The file converted under the policy as the package converts it.
  assert.deepEqual(new Uint8Array(await convertAndDownload()), b.big5plusToUtf8(data, { errors: "hex" }));

  const unwritable = path.join(work, "unwritable.utf8");
  writeFileSync(unwritable, utf8("caf\u00e9 \u4e00 \u{1f600}!\n"));
  await choose(unwritable, "UTF-8", "replace");
  await page.waitForFunction(() => document.querySelectorAll("#preview mark").length === 2);
  assert.deepEqual(await page.$$eval("#preview mark", (ms) => ms.map((m) => [m.className, m.textContent])),
    [["unwritable", "\u00e9"], ["unwritable", "\u{1f600}"]]);
  assert.equal((await convertAndDownload()).toString("latin1"), "caf? \xa4\x40 ?!\n");
});

test("a large file converts in the worker with progress while the page runs", async () => {
  const large = path.join(work, "large.big5p");
  // Mostly ideographs, so that the output outgrows the worker's staging
  // buffer, and one byte ahead of them, so that the worker's reads end
  // inside characters.
  const unit = b.encode("BIG5+ " + "\u4e00\u4e8c\u4e09\u7e41\u9ad4\u4e2d\u6587\u5b57\u7b26\u96c6".repeat(2) + "\n");
  const copies = Math.ceil((48 << 20) / unit.length);
  const data = new Uint8Array(1 + unit.length * copies);
  data[0] = 0x78;
  for (let i = 0; i < copies; i++) data.set(unit, 1 + i * unit.length);
  writeFileSync(large, data);
  await choose(large, "BIG5+", "replace");
  await page.evaluate(() => {
    window.seenProgress = [];
    window.ticks = 0;
    const bar = document.getElementById("progress");
    new MutationObserver(() => {}).observe(bar, { attributes: true });
    window.tickTimer = setInterval(() => {
      window.ticks++;
      if (!bar.hidden) window.seenProgress.push(bar.value);
    }, 5);
  });
  const out = await convertAndDownload();
  const { seen, ticks } = await page.evaluate(() => {
    clearInterval(window.tickTimer);
    return { seen: window.seenProgress, ticks: window.ticks };
  });
  assert.ok(ticks > 0);
  assert.ok(seen.some((v) => v > 0 && v < 1), `progress seen: ${seen.slice(0, 10)}`);
  const expected = b.big5plusToUtf8(data);
  assert.ok(expected.length > 64 << 20);
  assert.equal(out.length, expected.length);
  assert.ok(Buffer.compare(out, expected) === 0, "the large file's output differs from the package's");
});

test("the package in the browser (no Buffer there): the whole table both ways, streams and errors", async () => {
  const codes = TABLE.flatMap(([code]) => [code >> 8, code & 0xff]);
  const expected = TABLE.map(([, cp]) => String.fromCodePoint(cp)).join("");
  const points = [...REVERSE.keys()];
  const reverse = points.flatMap((cp) => [REVERSE.get(cp) >> 8, REVERSE.get(cp) & 0xff]);
  const mixed = Array.from(mixedBytes(rng(9), 3000));
  const got = await page.evaluate(async (codes, points, mixed) => {
    const b = await import("/lib/index.js");
    const text = b.decode(new Uint8Array(codes), { fatal: true });
    const back = Array.from(b.encode(String.fromCodePoint(...points), { fatal: true }));
    // Every split point of a text with surrogates, as the stream encoder sees it.
    const s = "a\u4e00\u00e9\u{1f600}\ud800b\u{20000}";
    const whole = Array.from(b.encode(s, { errors: "hex" }));
    const encoder = new b.Big5PlusEncoder({ errors: "hex" });
    const splits = [];
    for (let i = 0; i <= s.length; i++) {
      splits.push([...encoder.encode(s.slice(0, i), { stream: true }), ...encoder.encode(s.slice(i))].join() === whole.join());
    }
    const hex = b.decode(new Uint8Array(mixed), { errors: "hex" });
    const restored = Array.from(b.encode(hex, { restoreIL: true }));
    let fatal = null;
    try {
      b.encode("ab\u00e9", { fatal: true });
    } catch (e) {
      fatal = [e.name, e.kind, e.offset, e.codePoint];
    }
    return { text, back, splits, hex, restored, fatal, escaped: b.decode(b.encode("\u00e9\u{1f600}", { errors: "hex" }), { restoreNI: true }) };
  }, codes, points, mixed);
  assert.equal(got.text, expected);
  assert.deepEqual(got.back, reverse);
  assert.ok(got.splits.every(Boolean), `splits: ${got.splits}`);
  assert.equal(got.hex, b.decode(bytes(mixed), { errors: "hex" }));
  assert.deepEqual(got.restored, Array.from(b.encode(got.hex, { restoreIL: true })));
  assert.deepEqual(got.fatal, ["Big5PlusError", "unwritable", 2, 0xe9]);
  assert.equal(got.escaped, "\u00e9\u{1f600}");
});

test("the page asks for nothing beyond its own files", () => {
  assert.ok(requests.length > 0);
  for (const url of requests) assert.ok(url.startsWith(base) || url.startsWith("blob:"), url);
});
