//! Big5 decoding to UTF-16 and UTF-8 and encoding from UTF-8 through
//! encoding_rs, with a C interface that the benchmark loads at run time.

use encoding_rs::{DecoderResult, EncoderResult, BIG5};

/// Decodes `src_len` bytes of Big5 at `src` into UTF-16 code units (native
/// byte order) at `dst`, which has room for `dst_cap` units. Stops at the
/// first malformed sequence. Returns the number of code units written, or -1
/// if the input was malformed or the output did not hold all of it.
///
/// # Safety
/// `src` must point to `src_len` readable bytes and `dst` to `dst_cap`
/// writable code units.
#[no_mangle]
pub unsafe extern "C" fn bench_encoding_rs_big5_to_utf16(
    src: *const u8,
    src_len: usize,
    dst: *mut u16,
    dst_cap: usize,
) -> isize {
    let input = std::slice::from_raw_parts(src, src_len);
    let output = std::slice::from_raw_parts_mut(dst, dst_cap);
    let mut decoder = BIG5.new_decoder_without_bom_handling();
    let (result, read, written) =
        decoder.decode_to_utf16_without_replacement(input, output, true);
    match result {
        DecoderResult::InputEmpty if read == src_len => written as isize,
        _ => -1,
    }
}

/// Decodes `src_len` bytes of Big5 at `src` into UTF-8 at `dst`, which has
/// room for `dst_cap` bytes. Stops at the first malformed sequence. Returns
/// the number of bytes written, or -1 if the input was malformed or the
/// output did not hold all of it.
///
/// # Safety
/// `src` must point to `src_len` readable bytes and `dst` to `dst_cap`
/// writable bytes.
#[no_mangle]
pub unsafe extern "C" fn bench_encoding_rs_big5_to_utf8(
    src: *const u8,
    src_len: usize,
    dst: *mut u8,
    dst_cap: usize,
) -> isize {
    let input = std::slice::from_raw_parts(src, src_len);
    let output = std::slice::from_raw_parts_mut(dst, dst_cap);
    let mut decoder = BIG5.new_decoder_without_bom_handling();
    let (result, read, written) = decoder.decode_to_utf8_without_replacement(input, output, true);
    match result {
        DecoderResult::InputEmpty if read == src_len => written as isize,
        _ => -1,
    }
}

/// Encodes `src_len` bytes of UTF-8 at `src` into Big5 at `dst`, which has
/// room for `dst_cap` bytes. Stops at the first character Big5 cannot
/// write. Returns the number of bytes written, or -1 if a character was
/// unmappable or the output did not hold all of it.
///
/// # Safety
/// `src` must point to `src_len` readable bytes of well-formed UTF-8 (the
/// caller has checked it, as a Rust caller holding a `str` has) and `dst` to
/// `dst_cap` writable bytes.
#[no_mangle]
pub unsafe extern "C" fn bench_encoding_rs_utf8_to_big5(
    src: *const u8,
    src_len: usize,
    dst: *mut u8,
    dst_cap: usize,
) -> isize {
    let input = std::str::from_utf8_unchecked(std::slice::from_raw_parts(src, src_len));
    let output = std::slice::from_raw_parts_mut(dst, dst_cap);
    let mut encoder = BIG5.new_encoder();
    let (result, read, written) = encoder.encode_from_utf8_without_replacement(input, output, true);
    match result {
        EncoderResult::InputEmpty if read == src_len => written as isize,
        _ => -1,
    }
}
