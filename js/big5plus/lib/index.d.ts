/** What a conversion does with illegal input and characters BIG5+ cannot write. */
export type ErrorPolicy = "fatal" | "replace" | "ignore" | "hex";

/** One error met by a conversion. */
export interface ConversionErrorInfo {
  /** "illegal": an illegal sequence; "incomplete": a character cut off at the end; "unwritable": a character BIG5+ has no code for. */
  kind: "illegal" | "incomplete" | "unwritable";
  /** Where it starts in the input: bytes, or UTF-16 units of a string. */
  offset: number;
  /** Where its replacement starts in the output: bytes, or UTF-16 units of a string. */
  outputOffset: number;
  /** Its length in the input's units. */
  length: number;
  /** Its bytes in the input (a string's character as UTF-16, big-endian). */
  bytes: Uint8Array;
  /** The code point of an unwritable character. */
  codePoint?: number;
  /** An unwritable character of a string. */
  character?: string;
}

export interface ConversionOptions {
  /** The same as `errors: "fatal"`. */
  fatal?: boolean;
  /** Default "replace": U+FFFD for illegal BIG5+ or UTF-8 in Unicode output, "?" in BIG5+; "hex" writes IL--XX for each byte of an illegal sequence and NI--XX for each byte of an unwritable character. */
  errors?: ErrorPolicy;
  /** Write the text IL--XX in the input as the raw byte XX. */
  restoreIL?: boolean;
  /** Write the text NI--XX in the input as the raw byte XX. */
  restoreNI?: boolean;
  /** Called for each error before the policy's text is written (not under "fatal"). */
  onError?: (info: ConversionErrorInfo) => void;
}

type Bytes = ArrayBuffer | ArrayBufferView;

/** Thrown under the fatal policy. */
export class Big5PlusError extends TypeError {
  readonly kind: ConversionErrorInfo["kind"];
  readonly offset: number;
  readonly bytes: Uint8Array;
  readonly codePoint?: number;
}

export class Big5PlusDecoder {
  constructor(options?: ConversionOptions);
  readonly encoding: "big5plus";
  readonly fatal: boolean;
  readonly errors: ErrorPolicy;
  decode(input?: Bytes, options?: { stream?: boolean }): string;
}

export class Big5PlusEncoder {
  constructor(options?: ConversionOptions);
  readonly encoding: "big5plus";
  encode(text?: string, options?: { stream?: boolean }): Uint8Array;
}

export interface ConverterOptions extends ConversionOptions {
  /** "BIG5+" (default): BIG5+ to UTF-8; "UTF-8": UTF-8 to BIG5+. */
  from?: "BIG5+" | "UTF-8";
}

export class Big5PlusConverter {
  constructor(options?: ConverterOptions);
  readonly from: "BIG5+" | "UTF-8";
  readonly to: "BIG5+" | "UTF-8";
  convert(input?: Bytes, options?: { stream?: boolean }): Uint8Array;
  /** As convert, each piece of output handed to sink as a view that holds only until sink returns. */
  convertInto(input: Bytes | undefined, sink: (piece: Uint8Array) => void, options?: { stream?: boolean }): void;
}

export function decode(input: Bytes, options?: ConversionOptions): string;
export function encode(text: string, options?: ConversionOptions): Uint8Array;
export function big5plusToUtf8(input: Bytes, options?: ConversionOptions): Uint8Array;
export function utf8ToBig5plus(input: Bytes, options?: ConversionOptions): Uint8Array;

export class Big5PlusDecoderStream extends TransformStream<Bytes, string> {
  constructor(options?: ConversionOptions);
  readonly encoding: "big5plus";
}
export class Big5PlusEncoderStream extends TransformStream<string, Uint8Array> {
  constructor(options?: ConversionOptions);
  readonly encoding: "big5plus";
}
export class Big5PlusConverterStream extends TransformStream<Bytes, Uint8Array> {
  constructor(options?: ConverterOptions);
}
