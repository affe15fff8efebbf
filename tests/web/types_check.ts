// Compiled (not run) by types.test.mjs: the package's declarations cover its
// uses, and misuses fail to compile where marked.
import {
  decode, encode, big5plusToUtf8, utf8ToBig5plus, Big5PlusDecoder, Big5PlusEncoder, Big5PlusConverter,
  Big5PlusDecoderStream, Big5PlusEncoderStream, Big5PlusConverterStream, Big5PlusError,
  type ConversionErrorInfo, type ErrorPolicy,
} from "../../js/big5plus/lib/index.js";

const bytes: Uint8Array = encode("\u4e00", { errors: "hex", restoreIL: true });
const text: string = decode(bytes, { fatal: true, onError: (e: ConversionErrorInfo) => void e.offset });
const policy: ErrorPolicy = "ignore";
const utf8: Uint8Array = big5plusToUtf8(new ArrayBuffer(2), { errors: policy });
utf8ToBig5plus(utf8);
const decoder = new Big5PlusDecoder({ errors: "replace" });
const part: string = decoder.decode(new DataView(bytes.buffer), { stream: true });
new Big5PlusEncoder().encode(part + text, { stream: false });
const converter = new Big5PlusConverter({ from: "UTF-8" });
converter.convertInto(utf8, (piece: Uint8Array) => void piece.length);
const stream: ReadableStream<string> = new ReadableStream<Uint8Array>().pipeThrough(new Big5PlusDecoderStream());
stream.pipeThrough(new Big5PlusEncoderStream()).pipeThrough(new Big5PlusConverterStream({ from: "BIG5+" }));
try {
  decode(bytes, { fatal: true });
} catch (e) {
  if (e instanceof Big5PlusError) void [e.kind, e.offset, e.bytes, e.codePoint];
}
// @ts-expect-error: not a policy
decode(bytes, { errors: "strict" });
// @ts-expect-error: strings are encoded, not decoded
decode("a4 40");
// @ts-expect-error: no such direction
new Big5PlusConverter({ from: "UTF-16" });
