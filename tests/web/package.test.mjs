// The package as npm packs it, installed into an empty folder and used from
// a plain Node program.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { ROOT } from "./support.mjs";

test("npm pack gives a tarball that installs and decodes A4 40 as U+4E00", () => {
  const folder = mkdtempSync(path.join(tmpdir(), "big5plus-pack-"));
  try {
    const quiet = ["--no-audit", "--no-fund", "--loglevel=error"];
    execFileSync("npm", ["pack", "--pack-destination", folder, ...quiet], {
      cwd: path.join(ROOT, "js/big5plus"), stdio: "pipe",
    });
    const [tarball] = readdirSync(folder).filter((f) => f.endsWith(".tgz"));
    assert.match(tarball, /^big5plus-\d+\.\d+\.\d+\.tgz$/);
    const app = path.join(folder, "app");
    execFileSync("mkdir", [app]);
    execFileSync("npm", ["install", "--offline", ...quiet, path.join(folder, tarball)], { cwd: app, stdio: "pipe" });
    const printed = execFileSync("node", ["--input-type=module", "-e",
      "import { decode, encode } from 'big5plus';" +
      "console.log(decode(new Uint8Array([0xa4, 0x40])), Array.from(encode('\\u4e00')).join(' '))"],
    { cwd: app, encoding: "utf8" });
    assert.equal(printed, "\u4e00 164 64\n");
    // The CommonJS side gets the module through a dynamic import.
    const cjs = execFileSync("node", ["-e",
      "import('big5plus').then((b) => console.log(b.decode(Buffer.from('a440', 'hex'))))"],
    { cwd: app, encoding: "utf8" });
    assert.equal(cjs, "\u4e00\n");
    const files = execFileSync("tar", ["tzf", path.join(folder, tarball)], { encoding: "utf8" }).trim().split("\n").sort();
    assert.deepEqual(files, ["package/README.md", "package/lib/engine.js", "package/lib/engine_wasm.js",
      "package/lib/index.d.ts", "package/lib/index.js", "package/package.json"]);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
