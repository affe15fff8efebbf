// The package against the Python codec's cases and the whole mapping table.
import { test } from "node:test";
import assert from "node:assert/strict";
import { big5plus as b, CASES, TABLE, REVERSE, POLICIES, bytes, utf8, fromUtf8 } from "./support.mjs";

const hexOfUnits = (text, prefix) =>
  Array.from(text)
    .flatMap((ch) => {
      const units = [];
      for (let i = 0; i < ch.length; i++) units.push(ch.charCodeAt(i) >> 8, ch.charCodeAt(i) & 0xff);
      return units;
    })
    .map((x) => prefix + x.toString(16).toUpperCase().padStart(2, "0"))
    .join("");

test("decoding errors: fatal offsets and bytes, and each policy, as the Python codec's table", () => {
  CASES.DECODE_ERRORS.forEach(([data, start, end, reason], i) => {
    const input = bytes(data);
    assert.throws(() => b.decode(input, { fatal: true }), (e) => {
      assert.ok(e instanceof b.Big5PlusError && e instanceof TypeError);
      assert.equal(e.offset, start);
      assert.deepEqual(Array.from(e.bytes), data.slice(start, end));
      assert.equal(e.kind, reason.startsWith("incomplete") ? "incomplete" : "illegal");
      return true;
    });
    for (const [handler, policy] of Object.entries(POLICIES)) {
      const expected = CASES.DECODED[handler][i];
      assert.equal(b.decode(input, { errors: policy }), expected, `${handler} of case ${i}`);
      // The bytes-to-bytes way gives the same text as UTF-8.
      assert.equal(fromUtf8(b.big5plusToUtf8(input, { errors: policy })), expected);
    }
  });
});

test("encoding errors: fatal offsets and code points, and each policy, as the Python codec's table", () => {
  CASES.ENCODE_ERRORS.forEach(([text, start, end], i) => {
    assert.throws(() => b.encode(text, { fatal: true }), (e) => {
      assert.equal(e.kind, "unwritable");
      assert.equal(e.offset, text.slice(0, start).length);
      assert.equal(e.codePoint, text.codePointAt(start));
      return true;
    });
    for (const policy of ["ignore", "replace"]) {
      assert.deepEqual(Array.from(b.encode(text, { errors: policy })), CASES.ENCODED[policy][i],
        `${policy} of case ${i}`);
    }
    // hex: NI-- and two digits for each byte of each character's UTF-16BE code.
    const run = Array.from(text).slice(start, end).join("");
    const expected = Array.from(text).slice(0, start).join("") + hexOfUnits(run, "NI--");
    assert.ok(fromUtf8(b.encode(text, { errors: "hex" })).startsWith(expected), `hex of case ${i}`);
  });
});

test("errors of the UTF-8 way: illegal UTF-8 and unwritable characters with byte offsets", () => {
  const cases = [
    // input, policy, expected output (as text), fatal kind and offset
    ["caf\u00e9!", "hex", "cafNI--C3NI--A9!", "unwritable", 3],
    ["a\u{1f600}", "replace", "a?", "unwritable", 1],
    [[0x41, 0xe4, 0xb8, 0x41, 0xc0], "replace", "A?A?", "illegal", 1],
    [[0x41, 0xe4, 0xb8, 0x41, 0xc0], "hex", "AIL--E4IL--B8AIL--C0", "illegal", 1],
    [[0x41, 0xe4, 0xb8], "hex", "AIL--E4IL--B8", "incomplete", 1],
    [[0x41, 0xe4, 0xb8], "ignore", "A", "incomplete", 1],
  ];
  for (const [input, policy, expected, kind, offset] of cases) {
    const data = typeof input === "string" ? utf8(input) : bytes(input);
    assert.equal(fromUtf8(b.utf8ToBig5plus(data, { errors: policy })), expected);
    assert.throws(() => b.utf8ToBig5plus(data, { fatal: true }), (e) => e.kind === kind && e.offset === offset);
  }
});

test("onError sees every error with its input and output positions, then the policy applies", () => {
  const seen = [];
  const text = b.decode(bytes([0x61, 0x80, 0xa4, 0x40, 0xa4, 0x0a, 0x62, 0xa4]), {
    errors: "hex", onError: (e) => seen.push([e.kind, e.offset, e.outputOffset, Array.from(e.bytes)]),
  });
  assert.equal(text, "aIL--80\u4e00IL--A4IL--0AbIL--A4");
  assert.deepEqual(seen, [["illegal", 1, 1, [0x80]], ["illegal", 4, 8, [0xa4, 0x0a]],
    ["incomplete", 7, 21, [0xa4]]]);
  const marks = [];
  const out = b.encode("x\u00e9\u{1f600}\u4e00", { errors: "replace", onError: (e) => marks.push([e.offset, e.character]) });
  assert.deepEqual(Array.from(out), [0x78, 0x3f, 0x3f, 0xa4, 0x40]);
  assert.deepEqual(marks, [[1, "\u00e9"], [2, "\u{1f600}"]]);
});

test("the whole table both ways, as strings and as UTF-8", () => {
  const input = new Uint8Array(TABLE.length * 2);
  TABLE.forEach(([code], i) => input.set([code >> 8, code & 0xff], 2 * i));
  const expected = TABLE.map(([, cp]) => String.fromCodePoint(cp)).join("");
  assert.equal(b.decode(input, { fatal: true }), expected);
  assert.equal(fromUtf8(b.big5plusToUtf8(input, { fatal: true })), expected);

  const points = [...REVERSE.keys()];
  const text = String.fromCodePoint(...points);
  const codes = new Uint8Array(points.length * 2);
  points.forEach((cp, i) => codes.set([REVERSE.get(cp) >> 8, REVERSE.get(cp) & 0xff], 2 * i));
  assert.deepEqual(b.encode(text, { fatal: true }), codes);
  assert.deepEqual(b.utf8ToBig5plus(utf8(text), { fatal: true }), codes);

  // ASCII both ways, NUL included.
  const ascii = Uint8Array.from({ length: 128 }, (_, i) => i);
  assert.equal(b.decode(ascii, { fatal: true }), String.fromCharCode(...ascii));
  assert.deepEqual(b.encode(String.fromCharCode(...ascii), { fatal: true }), ascii);
});

test("the hex escapes restored give back every byte and every character", () => {
  // BIG5+ with illegal bytes -> text with IL-- -> BIG5+ again.
  const raw = bytes([0x61, 0x80, 0xa4, 0x40, 0xff, 0xa4, 0x0a, 0xa4]);
  const escaped = b.decode(raw, { errors: "hex" });
  assert.deepEqual(b.encode(escaped, { restoreIL: true, fatal: true }), raw);
  assert.deepEqual(b.utf8ToBig5plus(b.big5plusToUtf8(raw, { errors: "hex" }), { restoreIL: true }), raw);
  // A string BIG5+ cannot hold -> BIG5+ with NI-- -> the string again.
  const text = "a\u00e9\u4e00\u{1f600}\ud800z";
  const written = b.encode(text, { errors: "hex" });
  assert.equal(b.decode(written, { restoreNI: true, fatal: true }), text);
  const utf8Text = utf8("caf\u00e9 \u{1f600} \u4e00");
  const big5 = b.utf8ToBig5plus(utf8Text, { errors: "hex" });
  assert.deepEqual(b.big5plusToUtf8(big5, { restoreNI: true }), utf8Text);
});

test("inputs of every kind of buffer, and bad options refused", () => {
  const data = bytes([0xa4, 0xa4, 0x81, 0x40]);
  for (const given of [data, data.buffer, new DataView(data.buffer), new Uint16Array(data.buffer)])
    assert.equal(b.decode(given), "\u4e2d\u8488");
  assert.throws(() => b.decode(data, { errors: "strict" }), RangeError);
  assert.throws(() => b.decode("a4"), TypeError);
  assert.throws(() => new b.Big5PlusConverter({ from: "UTF-16" }), RangeError);
});

test("one-shot calls reuse their coders: the module's memory stays as it is", async () => {
  const { wasm } = await import("../../js/big5plus/lib/engine.js");
  const data = bytes([0xa4, 0x40, 0x41]);
  b.decode(data);
  b.encode("\u4e00A");
  const before = wasm.memory.buffer.byteLength;
  for (let i = 0; i < 200000; i++) {
    b.decode(data);
    b.encode("\u4e00A");
    b.big5plusToUtf8(data);
  }
  for (let i = 0; i < 2000; i++) b.decode(data, { onError: () => {} });
  assert.equal(wasm.memory.buffer.byteLength, before);
});

test("a fatal error, or an exception from onError, leaves the coder as new", () => {
  const data = bytes([0x61, 0xa4, 0x40, 0x80, 0x62, 0xa4]);
  assert.throws(() => b.decode(data, { fatal: true }), b.Big5PlusError);
  assert.equal(b.decode(bytes([0xa4, 0x40]), { fatal: true }), "\u4e00");
  const decoder = new b.Big5PlusDecoder({ onError: () => {
    throw new Error("stop");
  } });
  // A lead byte carried over to the second chunk, which fails.
  assert.equal(decoder.decode(bytes([0x61, 0xa4]), { stream: true }), "a");
  assert.throws(() => decoder.decode(bytes([0x40, 0x80]), { stream: true }), /stop/);
  // Nothing of the text given up is kept: the carried byte is gone.
  assert.equal(decoder.decode(bytes([0x41])), "A");
  const encoder = new b.Big5PlusEncoder({ fatal: true });
  assert.equal(encoder.encode("a\ud83d", { stream: true }).length, 1);
  // The held high surrogate is alone before "é": the error is at it.
  assert.throws(() => encoder.encode("\u00e9"), (e) => e.offset === 1 && e.codePoint === 0xd83d);
  // The low surrogate of a new text pairs with nothing held.
  assert.throws(() => encoder.encode("\ude00"), (e) => e.offset === 0 && e.codePoint === 0xde00);
});
