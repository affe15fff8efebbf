// The per-character loop of a conversion call, compiled against a set of
// encoding operations. The engine compiles it with the operations reached
// through the handle's descriptors, which serves any pair of encodings
// (generic_iconv_convert_runtime); a module may compile it once more with
// its own pair's operations bound at compile time (generic_iconv_bound_ops)
// and set that instantiation as the handle's bound_convert.
//
// The loop keeps the input and output cursors in a local record
// (generic_iconv_cursor) and writes them to the caller's pointers and counts
// when the call ends, so the caller sees exactly the commits of one whole
// character at a time.
#ifndef GENERIC_ICONV_GENERIC_ICONV_DRIVER_H
#define GENERIC_ICONV_GENERIC_ICONV_DRIVER_H

#include <cerrno>
#include <concepts>
#include <cstddef>
#include <cstdint>

#include "generic_iconv/generic_iconv_internal.h"

// The four operations the loop calls for every character, looked up in the
// handle at every call: from_enc's read_char and inc_to_ucs4 (or the handle's
// inc_to_ucs4_hook), to_enc's ucs4_to_inc and output_char.
struct generic_iconv_runtime_ops {
  static int read_char(generic_iconv_state *st, const unsigned char *inbuf, uint64_t inbytesleft,
                       uint32_t *inc) {
    return st->from_enc->read_char(st, inbuf, inbytesleft, inc);
  }
  static int inc_to_ucs4(const generic_iconv_state *st, uint32_t *ucs4, uint64_t *ucs4_len,
                         uint32_t inc) {
    const inc_to_ucs4_fn to_ucs4 =
        st->inc_to_ucs4_hook != nullptr ? st->inc_to_ucs4_hook : st->from_enc->inc_to_ucs4;
    return to_ucs4(ucs4, ucs4_len, inc);
  }
  static int ucs4_to_inc(const generic_iconv_state *st, uint32_t *incs, const uint32_t *ucs4,
                         uint64_t ucs4_len) {
    return st->to_enc->ucs4_to_inc(incs, ucs4, ucs4_len);
  }
  static int output_char(generic_iconv_state *st, uint32_t inc, unsigned char *out,
                         uint64_t outbytesleft) {
    return st->to_enc->output_char(st, inc, out, outbytesleft);
  }
  // to_enc's save_udata and restore_udata, where it has them (see
  // generic_iconv_keeps_output_state).
  static void save_output_state(generic_iconv_state *st) {
    if (st->to_enc->save_udata != nullptr) st->to_enc->save_udata(st->to_enc_udata);
  }
  static void restore_output_state(generic_iconv_state *st) {
    if (st->to_enc->restore_udata != nullptr) st->to_enc->restore_udata(st->to_enc_udata);
  }
};

// The same four operations bound at compile time to the functions that a
// module's descriptors hold, so that the loop calls (and inlines) them
// directly. The engine calls such a loop only for handles without an
// inc_to_ucs4_hook (see generic_iconv_state::bound_convert).
template <read_char_fn ReadChar, inc_to_ucs4_fn IncToUcs4, ucs4_to_inc_fn Ucs4ToInc,
          output_char_fn OutputChar>
struct generic_iconv_bound_ops {
  static int read_char(generic_iconv_state *st, const unsigned char *inbuf, uint64_t inbytesleft,
                       uint32_t *inc) {
    return ReadChar(st, inbuf, inbytesleft, inc);
  }
  static int inc_to_ucs4(const generic_iconv_state *, uint32_t *ucs4, uint64_t *ucs4_len,
                         uint32_t inc) {
    return IncToUcs4(ucs4, ucs4_len, inc);
  }
  static int ucs4_to_inc(const generic_iconv_state *, uint32_t *incs, const uint32_t *ucs4,
                         uint64_t ucs4_len) {
    return Ucs4ToInc(incs, ucs4, ucs4_len);
  }
  static int output_char(generic_iconv_state *st, uint32_t inc, unsigned char *out,
                         uint64_t outbytesleft) {
    return OutputChar(st, inc, out, outbytesleft);
  }
};

// Operations may offer convert_run(st, in, in_left, out, out_left): it
// converts a run of ordinary characters (each read, translated and written
// exactly as the loop below would, and none of them a NUL) from the cursors,
// moves them past the run's last whole character and returns whether it
// converted any. It stops before the first character it does not handle
// itself (or for which the output has no room), leaves st untouched, and
// leaves the output past the moved cursor unwritten; the loop then goes on
// with that character one at a time.
template <typename Ops>
concept generic_iconv_has_convert_run = requires(generic_iconv_state *st, char *&in,
                                                 size_t &in_left, char *&out, size_t &out_left) {
  { Ops::convert_run(st, in, in_left, out, out_left) } -> std::same_as<bool>;
};

// Operations may ask the loop to stop before a character that to_enc cannot
// represent, with EILSEQ and the character unconsumed, instead of applying
// the non-identical policy (static constexpr bool stop_at_non_identical).
// Adapters that apply a policy of their own use it; modules never do.
template <typename Ops>
concept generic_iconv_stops_at_non_identical = requires {
  requires Ops::stop_at_non_identical;
};

// The end of a convert_run that read from in up to p and wrote from out up to
// o: moves the cursors there and returns whether the run converted anything.
inline bool generic_iconv_end_run(const unsigned char *p, const unsigned char *o, char *&in,
                                  size_t &in_left, char *&out, size_t &out_left) {
  const auto consumed = static_cast<size_t>(p - reinterpret_cast<const unsigned char *>(in));
  if (consumed == 0) return false;
  in += consumed;
  in_left -= consumed;
  const auto written = static_cast<size_t>(o - reinterpret_cast<const unsigned char *>(out));
  out += written;
  out_left -= written;
  return true;
}

// Operations may offer save_output_state(st) and restore_output_state(st):
// the loop saves to_enc's per-handle record before it writes a character's
// to-incs and restores it when they do not all fit, so that a writer whose
// record changes with what it writes (a byte-order mark before the first
// character) sees a rolled-back character as never written.
template <typename Ops>
concept generic_iconv_keeps_output_state = requires(generic_iconv_state *st) {
  Ops::save_output_state(st);
  Ops::restore_output_state(st);
};

// One character's to-incs.
struct generic_iconv_to_inc_list {
  uint32_t incs[GENERIC_ICONV_MAX_TO_INCS];
  size_t count;
};

// Writes a to-inc list as one unit at the output cursor out/out_left. On the
// first to-inc that cannot be written, the cursor goes back to where it stood
// before the first one and st->_errno holds the writer's error (E2BIG when
// the writer failed without recording one: the character must not be
// committed with no output).
template <typename Ops>
inline void generic_iconv_write_incs(generic_iconv_state *st, const uint32_t *incs, size_t count,
                                     char *&out, size_t &out_left) {
  char *const mark = out;
  const size_t mark_left = out_left;
  if constexpr (generic_iconv_keeps_output_state<Ops>) Ops::save_output_state(st);
  for (size_t i = 0; i < count; ++i) {
    const int written =
        Ops::output_char(st, incs[i], reinterpret_cast<unsigned char *>(out), out_left);
    if (written <= 0) {
      out = mark;
      out_left = mark_left;
      if constexpr (generic_iconv_keeps_output_state<Ops>) Ops::restore_output_state(st);
      if (st->_errno == 0) st->_errno = E2BIG;
      return;
    }
    out += written;
    out_left -= static_cast<size_t>(written);
  }
}

// Writes the to-incs that stand for the length input bytes at the cursor and,
// if they fit, consumes those bytes. Returns false when the call ends here:
// the writer recorded an error and the character stays unconsumed.
template <typename Ops>
inline bool generic_iconv_commit(generic_iconv_state *st, generic_iconv_cursor &cur,
                                 const uint32_t *incs, size_t count, size_t length) {
  generic_iconv_write_incs<Ops>(st, incs, count, cur.out, cur.out_left);
  if (st->_errno != 0) return false;
  cur.in += length;
  cur.in_left -= length;
  st->saved_bytes_len = 0;
  return true;
}

// The stand-in for a character that is not converted as it stands: a NUL
// (which bypasses translation), illegal input (st->_errno set by the reader,
// or EILSEQ when the character has no UCS-4 text), or an incomplete final
// character. Fills list and may widen length; returns false when the call
// ends at the character instead, with or without an error recorded.
inline bool generic_iconv_stand_in(generic_iconv_state *st, const unsigned char *bytes,
                                   size_t in_left, size_t &length,
                                   generic_iconv_to_inc_list &list) {
  if (st->_errno == 0) {
    // A NUL; a one-shot conversion ends at it unless told to skip it.
    if (!st->via_iconvstr) {
      list.incs[0] = 0;
      list.count = 1;
      return true;
    }
    list.count = 0;
    return (st->conv_flags & SKIP_NUL) != 0;
  }
  const bool incomplete = st->_errno == EINVAL;
  if (incomplete && !st->via_iconvstr) return false;
  if (!incomplete && st->_errno != EILSEQ) return false;
  if (!generic_iconv_replace_illegal(st, bytes, length, list.incs, &list.count)) return false;
  // An incomplete final character of a one-shot conversion is replaced
  // together with the rest of the input.
  if (incomplete) length = in_left;
  return true;
}

// Converts the character at the cursor: read, translated through UCS-4 and
// written, or replaced by the policy for illegal input or for a character
// that to_enc cannot represent. Returns false when the call ends at it.
// Inlined into both loops, so that the plain loop's cursor stays in
// registers.
template <typename Ops>
[[gnu::always_inline]] inline bool generic_iconv_convert_char(generic_iconv_state *st,
                                                              generic_iconv_cursor &cur) {
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(cur.in);
  uint32_t inc = 0;
  const int read = Ops::read_char(st, bytes, cur.in_left, &inc);
  size_t length = read > 0 ? static_cast<size_t>(read) : 0;

  if (st->_errno == 0 && inc != 0) {
    uint32_t ucs4[GENERIC_ICONV_MAX_UCS4];
    uint64_t ucs4_len = 0;
    if (Ops::inc_to_ucs4(st, ucs4, &ucs4_len, inc) > 0) {
      // An ordinary character. Its to-incs are written from a list of its
      // own, so that a loop compiled for one pair knows their number.
      uint32_t incs[GENERIC_ICONV_MAX_TO_INCS];
      const int to_bytes = Ops::ucs4_to_inc(st, incs, ucs4, ucs4_len);
      if (to_bytes > 0)
        return generic_iconv_commit<Ops>(st, cur, incs,
                                         static_cast<size_t>(to_bytes) / sizeof(uint32_t), length);
      // A character that to_enc cannot represent: an adapter's loop may
      // stop before it (EILSEQ at it, nothing consumed); otherwise it is
      // consumed with its stand-in, and counted, once the stand-in is
      // written.
      if constexpr (generic_iconv_stops_at_non_identical<Ops>) {
        st->_errno = EILSEQ;
        return false;
      }
      generic_iconv_to_inc_list list;
      generic_iconv_replace_non_identical(st, ucs4, ucs4_len, bytes, length, list.incs,
                                          &list.count);
      if (!generic_iconv_commit<Ops>(st, cur, list.incs, list.count, length)) return false;
      ++st->num_non_identical;
      return true;
    }
    // Bytes that stand for nothing (GENERIC_ICONV_NOT_A_CHARACTER) are
    // consumed; anything else without UCS-4 text is illegal input.
    if (inc == GENERIC_ICONV_NOT_A_CHARACTER)
      return generic_iconv_commit<Ops>(st, cur, nullptr, 0, length);
    st->_errno = EILSEQ;
  }

  generic_iconv_to_inc_list list;
  if (!generic_iconv_stand_in(st, bytes, cur.in_left, length, list)) return false;
  return generic_iconv_commit<Ops>(st, cur, list.incs, list.count, length);
}

// Converts characters from the cursor until the input or the output is used
// up or the call ends at a character, runs of ordinary characters at once
// where the operations offer it (see generic_iconv_has_convert_run).
template <typename Ops>
inline void generic_iconv_convert_chars(generic_iconv_state *st, generic_iconv_cursor &cur) {
  for (;;) {
    if constexpr (generic_iconv_has_convert_run<Ops>) {
      if (Ops::convert_run(st, cur.in, cur.in_left, cur.out, cur.out_left)) {
        st->saved_bytes_len = 0;
        if (cur.in_left == 0 || cur.out_left == 0) return;
      }
    }
    if (!generic_iconv_convert_char<Ops>(st, cur)) return;
    if (cur.in_left == 0 || cur.out_left == 0) return;
  }
}

// The same with a restoration bit set: every character starts with a
// restoration attempt, which looks at every character, so there are no runs.
template <typename Ops>
inline void generic_iconv_convert_restoring(generic_iconv_state *st, generic_iconv_cursor &cur) {
  for (;;) {
    switch (generic_iconv_restore_attempt(st, cur)) {
      case generic_iconv_restore_outcome::restored:
        if (cur.in_left == 0 || cur.out_left == 0) return;
        continue;
      case generic_iconv_restore_outcome::no_string:
        if (cur.out_left == 0) return;
        break;
      default:
        return;
    }
    if (!generic_iconv_convert_char<Ops>(st, cur)) return;
    if (cur.in_left == 0 || cur.out_left == 0) return;
  }
}

// Runs one of the two loops over a cursor of the caller's pointers and
// counts, and writes it back to them. Each loop gets a cursor of its own:
// the restoring loop hands its cursor to the restoration code, which keeps
// it in memory, while the other keeps its cursor in registers.
template <typename Ops, bool Restoring>
inline void generic_iconv_run_loop(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                                   char **outbuf, size_t *outbytesleft) {
  generic_iconv_cursor cur{*inbuf, *inbytesleft, *outbuf, *outbytesleft};
  if constexpr (Restoring)
    generic_iconv_convert_restoring<Ops>(st, cur);
  else
    generic_iconv_convert_chars<Ops>(st, cur);
  *inbuf = cur.in;
  *inbytesleft = cur.in_left;
  *outbuf = cur.out;
  *outbytesleft = cur.out_left;
}

// The conversion call (input given, st not null): converts whole characters
// from *inbuf to *outbuf until the input or the output is used up or an
// error is recorded, and returns the count of non-identical conversions or
// -1 with errno set.
template <typename Ops>
size_t generic_iconv_convert_with(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                                  char **outbuf, size_t *outbytesleft) {
  st->num_non_identical = 0;
  st->_errno = 0;
  errno = 0;

  if (*inbytesleft != 0 && *outbytesleft != 0 &&
      generic_iconv_write_orphaned_held(st, *outbuf, *outbytesleft)) {
    if (st->conv_flags & GENERIC_ICONV_RESTORE_BITS)
      generic_iconv_run_loop<Ops, true>(st, inbuf, inbytesleft, outbuf, outbytesleft);
    else
      generic_iconv_run_loop<Ops, false>(st, inbuf, inbytesleft, outbuf, outbytesleft);
  }

  if (st->_errno != 0) {
    errno = st->_errno;
    return GENERIC_ICONV_FAILED;
  }
  if (*inbytesleft != 0 && *outbytesleft == 0) {
    st->_errno = E2BIG;
    errno = E2BIG;
    return GENERIC_ICONV_FAILED;
  }
  return st->num_non_identical;
}

#endif
