// Pieces of the engine shared between its sources; not part of any module's
// interface.
#ifndef GENERIC_ICONV_GENERIC_ICONV_INTERNAL_H
#define GENERIC_ICONV_GENERIC_ICONV_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "generic_iconv/generic_iconv.h"

// Writes a to-inc list as one unit through to_enc's output_char. On the
// first to-inc that does not fit, *outbuf and *outbytesleft go back to where
// they stood before the first one and st->_errno holds E2BIG (or the error
// the writer recorded instead).
void generic_iconv_write_incs(generic_iconv_state *st, const uint32_t *incs, size_t count,
                              char **outbuf, size_t *outbytesleft);

// Codes held by restoration while neither restoration bit is set any more
// are written before anything later in the input, so that the output keeps
// the order of the input. Returns false when they cannot be written.
bool generic_iconv_write_orphaned_held(generic_iconv_state *st, char **outbuf,
                                       size_t *outbytesleft);

// Translates from-incs into to-incs, one at a time through UCS-4. Returns the
// length of the to-inc list in bytes.
size_t incs_to_incs(generic_iconv_state *st, uint32_t *to_incs, const uint32_t *from_incs,
                    size_t count);

// Writes the codes held by hexadecimal-string restoration as ordinary text,
// as one unit. Returns false (st->_errno E2BIG or the writer's error, codes
// still held) when they cannot be written; on success nothing is held.
bool generic_iconv_write_held(generic_iconv_state *st, char **outbuf, size_t *outbytesleft);

// The illegal-input policy for one illegal sequence of len bytes at bytes.
// Returns true with st->_errno cleared and the stand-in to-incs in incs
// (*count of them), or false with the reader's error left recorded.
bool generic_iconv_replace_illegal(generic_iconv_state *st, const unsigned char *bytes, size_t len,
                                   uint32_t *incs, size_t *count);

// How a restoration attempt at the start of a character ended.
enum class generic_iconv_restore_outcome {
  restored,   // a whole string was consumed and its byte written
  held,       // the input ran out inside a possible string; all of it consumed
  no_string,  // nothing to restore here; convert the character as usual
  no_room,    // held codes could not be written (st->_errno is E2BIG)
};

generic_iconv_restore_outcome generic_iconv_restore_attempt(generic_iconv_state *st, char **inbuf,
                                                            size_t *inbytesleft, char **outbuf,
                                                            size_t *outbytesleft);

// A call without input: re-initialise the handle and, when an output buffer
// is given, write out the held codes first.
size_t generic_iconv_reset(generic_iconv_state *st, char **outbuf, size_t *outbytesleft);

// The conversion call (input given, st not null) through the handle's
// descriptors, for any pair of encodings.
size_t generic_iconv_convert_runtime(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                                     char **outbuf, size_t *outbytesleft);

inline constexpr size_t GENERIC_ICONV_FAILED = static_cast<size_t>(-1);
inline constexpr uint32_t GENERIC_ICONV_RESTORE_BITS = ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX;

#endif
