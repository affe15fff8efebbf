// Pieces of the engine shared between its sources; not part of any module's
// interface.
#ifndef GENERIC_ICONV_GENERIC_ICONV_INTERNAL_H
#define GENERIC_ICONV_GENERIC_ICONV_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "generic_iconv/generic_iconv.h"

inline constexpr size_t GENERIC_ICONV_FAILED = static_cast<size_t>(-1);
inline constexpr uint32_t GENERIC_ICONV_RESTORE_BITS = ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX;

// Where a conversion call stands: the input not yet consumed and the output
// room not yet used. The driver writes it back to the caller's pointers and
// counts when the call ends.
struct generic_iconv_cursor {
  char *in;
  size_t in_left;
  char *out;
  size_t out_left;
};

// Translates from-incs into to-incs, one at a time through UCS-4. Returns the
// length of the to-inc list in bytes.
size_t incs_to_incs(generic_iconv_state *st, uint32_t *to_incs, const uint32_t *from_incs,
                    size_t count);

// Writes the first count codes held by hexadecimal-string restoration as
// ordinary text, as one unit, at out/out_left, and drops them from the
// handle; the codes after them stay held. Returns false (st->_errno E2BIG or
// the writer's error, every code still held, the output cursor unmoved) when
// they cannot be written.
bool generic_iconv_write_held(generic_iconv_state *st, size_t count, char *&out, size_t &out_left);

// Codes held by restoration while neither restoration bit is set any more
// are written before anything later in the input, so that the output keeps
// the order of the input. Returns false when they cannot be written.
bool generic_iconv_write_orphaned_held(generic_iconv_state *st, char *&out, size_t &out_left);

// The to-incs of len bytes shown as hexadecimal text: for each byte, the
// four code points of prefix and the byte's two upper-case digits. Returns
// the length of the list in bytes (six to-incs per byte).
size_t replace_with_hex_string(const generic_iconv_state *st, const uint32_t *prefix,
                               const unsigned char *bytes, size_t len, uint32_t *incs);

// The to-incs of to_enc's replacement text (non_id_chars) in incs; returns
// their number.
size_t generic_iconv_replacement_text(const generic_iconv_state *st, uint32_t *incs);

// The illegal-input policy for one illegal sequence of len bytes at bytes.
// Returns true with st->_errno cleared and the stand-in to-incs in incs
// (*count of them), or false with the reader's error left recorded.
bool generic_iconv_replace_illegal(generic_iconv_state *st, const unsigned char *bytes, size_t len,
                                   uint32_t *incs, size_t *count);

// The non-identical policy for one character of len input bytes at bytes
// whose UCS-4 text (ucs4_len bytes) to_enc cannot represent: the stand-in
// to-incs in incs (*count of them, possibly none).
void generic_iconv_replace_non_identical(const generic_iconv_state *st, const uint32_t *ucs4,
                                         uint64_t ucs4_len, const unsigned char *bytes, size_t len,
                                         uint32_t *incs, size_t *count);

// How a restoration attempt at the start of a character ended.
enum class generic_iconv_restore_outcome {
  restored,    // a string was consumed and its byte written, or held codes
               // written as text filled the output; go on from the cursor
  held,        // the input ran out inside a possible string; all of it consumed
  incomplete,  // the input ends inside a character that continues a possible
               // string: the codes before it are held, st->_errno is EINVAL
  no_string,   // nothing to restore at the cursor; convert the character there
  no_room,     // held codes could not be written (st->_errno is E2BIG)
};

// A restoration attempt at the cursor; the cursor moves past what it
// consumed and wrote.
generic_iconv_restore_outcome generic_iconv_restore_attempt(generic_iconv_state *st,
                                                            generic_iconv_cursor &cur);

// A call without input: re-initialise the handle and, when an output buffer
// is given, write out the held codes first.
size_t generic_iconv_reset(generic_iconv_state *st, char **outbuf, size_t *outbytesleft);

// The conversion call (input given, st not null) through the handle's
// descriptors, for any pair of encodings.
size_t generic_iconv_convert_runtime(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                                     char **outbuf, size_t *outbytesleft);

#endif
