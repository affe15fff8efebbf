// Shared pieces of the JavaScript package's tests: the package as built
// (scripts/build-wasm.sh), the mapping data and the Python codec's cases.
import { execFileSync } from "node:child_process";
import { readFileSync, existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import path from "node:path";

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const big5plus = await import(path.join(ROOT, "js/big5plus/lib/index.js"));

function tsvPath() {
  const own = path.join(ROOT, "data/big5plus.tsv");
  return existsSync(own) ? own : "/work/shared/data/big5plus.tsv";
}

// [code, code point] for every double-byte code of the data file.
export const TABLE = readFileSync(tsvPath(), "ascii")
  .trim()
  .split("\n")
  .slice(1)
  .map((line) => {
    const [code, value] = line.split(/\s+/);
    return [parseInt(code, 16), parseInt(value.slice(2), 16)];
  });

export const CASES = JSON.parse(
  execFileSync("python3", [path.join(ROOT, "tests/web/python_cases.py")], { encoding: "utf8" }),
);

// {code point: code} for every code point BIG5+ writes above ASCII.
export const REVERSE = (() => {
  const preferred = CASES.PREFERRED_CODES;
  const reverse = new Map();
  for (const [code, value] of TABLE) {
    if (value === 0xfffd) continue;
    if (preferred[value] !== undefined) reverse.set(value, preferred[value]);
    else {
      if (reverse.has(value)) throw new Error(`U+${value.toString(16)} has two codes`);
      reverse.set(value, code);
    }
  }
  return reverse;
})();

export const bytes = (list) => Uint8Array.from(list);
export const utf8 = (text) => new TextEncoder().encode(text);
export const fromUtf8 = (b) => new TextDecoder().decode(b);

// The policy of the Python handler whose results the package's policy gives.
export const POLICIES = { ignore: "ignore", replace: "replace", "test.il_hex": "hex" };

// A seeded generator (xorshift32) for reproducible mixed inputs.
export function rng(seed) {
  let s = seed >>> 0 || 1;
  return (n) => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s % n;
  };
}

// The codes that decode to a character which encodes back to them.
export const ROUND_TRIP_CODES = TABLE.filter(([code, cp]) => REVERSE.get(cp) === code);

// BIG5+ bytes of ASCII, valid pairs (from the given table) and illegal
// sequences.
export function mixedBytes(random, pieces, codes = TABLE) {
  const out = [];
  for (let i = 0; i < pieces; i++) {
    const kind = random(6);
    if (kind === 0) out.push(0x20 + random(0x5f));
    else if (kind <= 2) {
      const code = codes[random(codes.length)][0];
      out.push(code >> 8, code & 0xff);
    } else if (kind === 3) out.push(random(2) ? 0x80 : 0xff);
    else if (kind === 4) out.push(0xa4, 0x0a);
    else out.push(0x0a);
  }
  return Uint8Array.from(out);
}
