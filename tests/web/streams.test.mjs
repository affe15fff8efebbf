// Streaming: every split point of an input gives what the whole input
// gives, in every direction and under every policy; the Streams API classes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { big5plus as b, bytes, utf8, rng, mixedBytes, ROUND_TRIP_CODES } from "./support.mjs";

// What a coder gives for the whole input, or the error it throws.
function whole(run) {
  try {
    return { out: run() };
  } catch (e) {
    return { error: [e.kind, e.offset] };
  }
}

const joinBytes = (parts) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
};

// Each way: how to make a coder, feed it a chunk (stream or last), and the
// inputs it is split in, of BIG5+ bytes, of strings or of UTF-8.
const WAYS = {
  decode: {
    make: (o) => new b.Big5PlusDecoder(o),
    feed: (c, part, stream) => c.decode(part, { stream }),
    join: (parts) => parts.join(""),
    inputs: [
      bytes([0x61, 0xa4, 0x40, 0x80, 0xa4, 0x0a, 0xf9, 0xd6, 0xff, 0x81, 0x40, 0x00, 0xa4]),
      new TextEncoder().encode("xIL--A4yNI--00NI--E9IL--zz"),
      mixedBytes(rng(7), 40),
    ],
  },
  encode: {
    make: (o) => new b.Big5PlusEncoder(o),
    feed: (c, part, stream) => c.encode(part, { stream }),
    join: joinBytes,
    inputs: ["a\u4e00\u00e9\u{1f600}\ud800b\udc00\u{20000}\u4e2d", "IL--A4xNI--00NI--E9\u4e00IL--", "\ud83d"],
  },
  toUtf8: {
    make: (o) => new b.Big5PlusConverter({ ...o, from: "BIG5+" }),
    feed: (c, part, stream) => c.convert(part, { stream }),
    join: joinBytes,
    inputs: [bytes([0x61, 0xa4, 0x40, 0x80, 0xa4, 0x0a, 0xf9, 0xd6, 0xa4]), mixedBytes(rng(11), 40)],
  },
  toUtf8Into: {
    make: (o) => new b.Big5PlusConverter({ ...o, from: "BIG5+" }),
    feed: (c, part, stream) => {
      const pieces = [];
      c.convertInto(part, (piece) => pieces.push(piece.slice()), { stream });
      return joinBytes(pieces);
    },
    join: joinBytes,
    inputs: [bytes([0x61, 0xa4, 0x40, 0x80, 0xa4, 0x0a, 0xf9, 0xd6, 0xa4])],
  },
  fromUtf8: {
    make: (o) => new b.Big5PlusConverter({ ...o, from: "UTF-8" }),
    feed: (c, part, stream) => c.convert(part, { stream }),
    join: joinBytes,
    inputs: [utf8("a\u4e00\u00e9\u{1f600}b\u4e2d"), bytes([0x41, 0xe4, 0xb8, 0x41, 0xc0, 0xf0, 0x9f, 0x98]),
      utf8("IL--A4xNI--C3NI--A9IL--")],
  },
};

const OPTIONS = [
  { fatal: true }, { errors: "replace" }, { errors: "ignore" }, { errors: "hex" },
  { errors: "hex", restoreIL: true, restoreNI: true },
];

test("every split point into two and three chunks gives what the whole input gives", () => {
  for (const [name, way] of Object.entries(WAYS)) {
    for (const options of OPTIONS) {
      for (const input of way.inputs) {
        const expected = whole(() => way.feed(way.make(options), input, false));
        // One coder for every split, so that each text also starts from the
        // state the last one (or its error) left.
        const coder = way.make(options);
        for (let i = 0; i <= input.length; i++) {
          for (const j of [i, Math.min(input.length, i + 1), Math.min(input.length, i + 3)]) {
            const got = whole(() =>
              way.join([way.feed(coder, input.slice(0, i), true), way.feed(coder, input.slice(i, j), true),
                way.feed(coder, input.slice(j), false)]));
            assert.deepEqual(got, expected, `${name} ${JSON.stringify(options)} split at ${i}, ${j}`);
          }
        }
      }
    }
  }
});

test("a long mixed input in chunks of many sizes, larger than the engine's pieces", () => {
  const input = mixedBytes(rng(3), 900000, ROUND_TRIP_CODES);
  assert.ok(input.length > 2 ** 20);
  const expected = b.decode(input, { errors: "hex" });
  const random = rng(5);
  for (let round = 0; round < 3; round++) {
    const decoder = new b.Big5PlusDecoder({ errors: "hex" });
    let text = "";
    for (let at = 0; at < input.length;) {
      const n = 1 + random(round === 0 ? 7 : 300000);
      text += decoder.decode(input.subarray(at, at + n), { stream: true });
      at += n;
    }
    text += decoder.decode();
    assert.equal(text, expected);
  }
  assert.deepEqual(b.encode(expected, { restoreIL: true }), input);
});

test("TransformStream classes convert a chunked stream both ways", async () => {
  const input = bytes([0x61, 0xa4, 0x40, 0xf9, 0xd6, 0x80, 0x62]);
  const chunks = [input.slice(0, 2), input.slice(2, 4), input.slice(4)];
  const source = () => new ReadableStream({
    start(c) {
      for (const chunk of chunks) c.enqueue(chunk);
      c.close();
    },
  });
  let text = "";
  for await (const part of source().pipeThrough(new b.Big5PlusDecoderStream({ errors: "hex" }))) text += part;
  assert.equal(text, b.decode(input, { errors: "hex" }));

  const back = [];
  const strings = new ReadableStream({
    start(c) {
      for (const s of [text.slice(0, 3), text.slice(3, 5), text.slice(5)]) c.enqueue(s);
      c.close();
    },
  });
  for await (const part of strings.pipeThrough(new b.Big5PlusEncoderStream({ restoreIL: true }))) back.push(part);
  assert.deepEqual(joinBytes(back), input);

  const utf8Parts = [];
  for await (const part of source().pipeThrough(new b.Big5PlusConverterStream())) utf8Parts.push(part);
  assert.deepEqual(joinBytes(utf8Parts), b.big5plusToUtf8(input));

  const fatal = source().pipeThrough(new b.Big5PlusDecoderStream({ fatal: true }));
  await assert.rejects(async () => {
    for await (const part of fatal) void part;
  }, (e) => e.kind === "illegal" && e.offset === 5);
});
