// A conversion pair bound at compile time: two codec records and, where the
// pair has one, a run kernel. From them the engine makes everything a pair
// needs: its conversion loop (compiled once per pair), the binding of a
// handle to the pair's descriptors, a module's _icv_open, a handle that lives
// in its owner's storage, and the one call adapters convert a span with.
//
// A codec record (one per encoding, in its encodings/*_ops.h) names the
// encoding's descriptor, the type of the per-handle record it keeps
// (generic_iconv_no_udata when it keeps none) and its four operations:
//
//   struct ops {
//     using udata = ...;
//     static const encoding_desc &desc();
//     static constexpr read_char_fn read_char = ...;
//     static constexpr inc_to_ucs4_fn inc_to_ucs4 = ...;
//     static constexpr ucs4_to_inc_fn ucs4_to_inc = ...;
//     static constexpr output_char_fn output_char = ...;
//   };
//
// A run kernel is a type with a static convert_run (see
// generic_iconv_has_convert_run); the pair's loop starts every stretch of
// input with it. Records and kernels come from unnamed namespaces, so each
// including source gets its own copy, compiled with that source's options.
#ifndef GENERIC_ICONV_GENERIC_ICONV_PAIR_H
#define GENERIC_ICONV_GENERIC_ICONV_PAIR_H

#include <cerrno>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_driver.h"

// Stands for the per-handle record of an encoding that keeps none.
struct generic_iconv_no_udata {};

// Stands for the run kernel of a pair that has none.
struct generic_iconv_no_run {};

template <typename C>
concept generic_iconv_codec = requires {
  typename C::udata;
  { C::desc() } -> std::same_as<const encoding_desc &>;
  { C::read_char } -> std::convertible_to<read_char_fn>;
  { C::inc_to_ucs4 } -> std::convertible_to<inc_to_ucs4_fn>;
  { C::ucs4_to_inc } -> std::convertible_to<ucs4_to_inc_fn>;
  { C::output_char } -> std::convertible_to<output_char_fn>;
};

// What one span conversion did (generic_iconv_pair::convert_span).
struct generic_iconv_span_result {
  size_t consumed;  // input bytes converted, whole characters only
  size_t written;   // output bytes written
  int error;        // 0 (all input converted), E2BIG, EINVAL or EILSEQ
  // With EILSEQ: the length of the sequence at the stop, as the
  // from-encoding's reader gave it (at least 1).
  size_t illegal_length;
  // With EILSEQ under stop_at_non_identical: true when the character at the
  // stop was read and translated but to_enc cannot write it, and its code
  // point; false for illegal input.
  bool non_identical;
  uint32_t code_point;
  uint64_t num_non_identical;  // the call's count of non-identical conversions
};

// How convert_span treats a character that to_enc cannot write: as the
// handle's flags say (the module's policies), or as a stop, EILSEQ at it.
enum class generic_iconv_span_mode { policies, stop_at_non_identical };

namespace generic_iconv_pair_detail {

// The plain loop's operations, stopping at non-identical characters when
// StopAtNonIdentical is set (see generic_iconv_convert_char).
template <typename From, typename To, bool StopAtNonIdentical>
struct plain_ops : generic_iconv_bound_ops<From::read_char, From::inc_to_ucs4, To::ucs4_to_inc,
                                           To::output_char> {
  static constexpr bool stop_at_non_identical = StopAtNonIdentical;
};

// The loop's operations with to_enc's save_udata and restore_udata, where
// its record names them (generic_iconv_keeps_output_state).
template <typename Base, typename To>
struct with_output_state : Base {
  static void save_output_state(generic_iconv_state *st) { To::save_udata(st->to_enc_udata); }
  static void restore_output_state(generic_iconv_state *st) { To::restore_udata(st->to_enc_udata); }
};

template <typename To>
inline constexpr bool saves_output_state = requires {
  To::save_udata;
  To::restore_udata;
};

template <typename Base, typename To>
using output_state_of =
    std::conditional_t<saves_output_state<To>, with_output_state<Base, To>, Base>;

template <typename Plain, typename Run>
struct with_run : Plain {
  static bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    return Run::convert_run(st, in, in_left, out, out_left);
  }
};

template <typename From, typename To, typename Run, bool StopAtNonIdentical>
using ops_of =
    std::conditional_t<std::is_same_v<Run, generic_iconv_no_run>,
                       output_state_of<plain_ops<From, To, StopAtNonIdentical>, To>,
                       with_run<output_state_of<plain_ops<From, To, StopAtNonIdentical>, To>, Run>>;

template <typename Udata>
inline constexpr bool keeps_udata = !std::is_same_v<Udata, generic_iconv_no_udata>;

}  // namespace generic_iconv_pair_detail

template <generic_iconv_codec From, generic_iconv_codec To, typename Run = generic_iconv_no_run>
struct generic_iconv_pair {
  using from_codec = From;
  using to_codec = To;
  using ops = generic_iconv_pair_detail::ops_of<From, To, Run, false>;
  using stopping_ops = generic_iconv_pair_detail::ops_of<From, To, Run, true>;

  static size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                        size_t *outbytesleft) {
    return generic_iconv_convert_with<ops>(st, inbuf, inbytesleft, outbuf, outbytesleft);
  }

  // Binds a zero-filled state record to the pair: its descriptors and the
  // loop compiled for them. Allocates nothing; _generic_iconv_open does the
  // rest.
  static void bind(generic_iconv_state *st) {
    st->from_enc = &From::desc();
    st->to_enc = &To::desc();
    st->bound_convert = convert;
  }

  // A module's _icv_open: a zero-filled record bound to the pair and set up
  // by _generic_iconv_open, or the failed-handle value with errno set.
  static void *open_module() {
    auto *st = static_cast<generic_iconv_state *>(std::calloc(1, sizeof(generic_iconv_state)));
    if (st == nullptr) {
      errno = ENOMEM;
      return generic_iconv_failed_handle();
    }
    bind(st);
    if (_generic_iconv_open(st) != 0) return st;
    _generic_iconv_close(st);
    std::free(st);
    return generic_iconv_failed_handle();
  }

  // A handle that lives in its owner's storage: the state record and the
  // per-handle records of the encodings it points to. Not to be copied or
  // moved once opened; nothing to close or free.
  struct local_handle {
    generic_iconv_state st;
    [[no_unique_address]] typename From::udata from_udata;
    [[no_unique_address]] typename To::udata to_udata;
  };

  // Makes h a ready handle with no flags set, without allocating and without
  // the transliteration module, and returns its state record for
  // _generic_iconv. The descriptors' initialisers reuse the records that are
  // already there.
  static generic_iconv_state *open_local(local_handle *h) {
    h->st = generic_iconv_state{};
    bind(&h->st);
    if constexpr (generic_iconv_pair_detail::keeps_udata<typename From::udata>) {
      h->from_udata = typename From::udata{};
      h->st.from_enc_udata = &h->from_udata;
      From::desc().init_udata(&h->st.from_enc_udata);
    }
    if constexpr (generic_iconv_pair_detail::keeps_udata<typename To::udata>) {
      h->to_udata = typename To::udata{};
      h->st.to_enc_udata = &h->to_udata;
      To::desc().init_udata(&h->st.to_enc_udata);
    }
    return &h->st;
  }

  // One conversion call of st (a handle bound to this pair, without an
  // inc_to_ucs4_hook) over a span: converts from in into out, as
  // _generic_iconv would under st's flags, and says what it did. Under
  // stop_at_non_identical a character that to_enc cannot write stops the
  // call with EILSEQ before it, whatever the flags say of such characters.
  static generic_iconv_span_result convert_span(
      generic_iconv_state *st, const unsigned char *in, size_t in_len, unsigned char *out,
      size_t out_len, generic_iconv_span_mode mode = generic_iconv_span_mode::policies) {
    char *src = const_cast<char *>(reinterpret_cast<const char *>(in));
    size_t src_left = in_len;
    char *dst = reinterpret_cast<char *>(out);
    size_t dst_left = out_len;
    const size_t result =
        mode == generic_iconv_span_mode::policies
            ? generic_iconv_convert_with<ops>(st, &src, &src_left, &dst, &dst_left)
            : generic_iconv_convert_with<stopping_ops>(st, &src, &src_left, &dst, &dst_left);
    generic_iconv_span_result r{};
    r.consumed = in_len - src_left;
    r.written = out_len - dst_left;
    r.error = result == GENERIC_ICONV_FAILED ? st->_errno : 0;
    r.num_non_identical = st->num_non_identical;
    if (r.error == EILSEQ) describe_stop(st, in + r.consumed, src_left, r);
    return r;
  }

 private:
  // The sequence an EILSEQ stopped at, read once more by the reader (on a
  // copy of the handle's from-role record, which may say how to read it):
  // its length and whether it is a character that to_enc cannot write.
  static void describe_stop(const generic_iconv_state *st, const unsigned char *at, size_t left,
                            generic_iconv_span_result &r) {
    generic_iconv_state scratch{};
    [[maybe_unused]] typename From::udata from_udata{};
    if constexpr (generic_iconv_pair_detail::keeps_udata<typename From::udata>) {
      if (st->from_enc_udata != nullptr) {
        from_udata = *static_cast<const typename From::udata *>(st->from_enc_udata);
        scratch.from_enc_udata = &from_udata;
      }
    }
    uint32_t inc = 0;
    const int length = From::read_char(&scratch, at, left, &inc);
    r.illegal_length = length > 0 ? static_cast<size_t>(length) : 1;
    if (scratch._errno != 0 || length <= 0 || inc == 0) return;
    uint32_t ucs4[GENERIC_ICONV_MAX_UCS4];
    uint64_t ucs4_len = 0;
    if (From::inc_to_ucs4(ucs4, &ucs4_len, inc) <= 0) return;
    uint32_t incs[GENERIC_ICONV_MAX_TO_INCS];
    if (To::ucs4_to_inc(incs, ucs4, ucs4_len) > 0) return;
    r.non_identical = true;
    r.code_point = ucs4[0];
  }
};

#endif
