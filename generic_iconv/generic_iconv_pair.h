// A conversion pair bound at compile time: the engine's conversion loop
// compiled for the pair's operations (generic_iconv_bound_ops), the binding of
// a handle to the pair's descriptors, and a handle that lives in its owner's
// storage. A pair header names its operations, its descriptors and the types
// of the per-handle records its encodings keep (generic_iconv_no_udata where
// an encoding keeps none); everything else is here. Instantiated with a
// pair's operations from an unnamed namespace, each including source gets
// its own copy, compiled with the module's options.
#ifndef GENERIC_ICONV_GENERIC_ICONV_PAIR_H
#define GENERIC_ICONV_GENERIC_ICONV_PAIR_H

#include <cstddef>
#include <type_traits>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_driver.h"

// Stands for the per-handle record of an encoding that keeps none.
struct generic_iconv_no_udata {};

template <typename Ops, const encoding_desc &FromEnc, const encoding_desc &ToEnc,
          typename FromUdata = generic_iconv_no_udata, typename ToUdata = generic_iconv_no_udata>
struct generic_iconv_pair {
  static size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                        size_t *outbytesleft) {
    return generic_iconv_convert_with<Ops>(st, inbuf, inbytesleft, outbuf, outbytesleft);
  }

  // Binds a zero-filled state record to the pair: its descriptors and the
  // loop compiled for them. Allocates nothing; _generic_iconv_open does the
  // rest.
  static void bind(generic_iconv_state *st) {
    st->from_enc = &FromEnc;
    st->to_enc = &ToEnc;
    st->bound_convert = convert;
  }

  // A handle that lives in its owner's storage: the state record and the
  // per-handle records of the encodings it points to. Not to be copied or
  // moved once opened; nothing to close or free.
  struct local_handle {
    generic_iconv_state st;
    [[no_unique_address]] FromUdata from_udata;
    [[no_unique_address]] ToUdata to_udata;
  };

  // Makes h a ready handle with no flags set, without allocating and without
  // the transliteration module, and returns its state record for
  // _generic_iconv. The descriptors' initialisers reuse the records that are
  // already there.
  static generic_iconv_state *open_local(local_handle *h) {
    h->st = generic_iconv_state{};
    bind(&h->st);
    if constexpr (!std::is_same_v<FromUdata, generic_iconv_no_udata>) {
      h->st.from_enc_udata = &h->from_udata;
      FromEnc.init_udata(&h->st.from_enc_udata);
    }
    if constexpr (!std::is_same_v<ToUdata, generic_iconv_no_udata>) {
      h->st.to_enc_udata = &h->to_udata;
      ToEnc.init_udata(&h->st.to_enc_udata);
    }
    return &h->st;
  }
};

#endif
