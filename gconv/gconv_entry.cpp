// The entry points the system C library's iconv calls: gconv_init,
// gconv and gconv_end. The module is the step BIG5PLUS// -> INTERNAL or
// INTERNAL -> BIG5PLUS// of a conversion chain; when it is not the last
// step it hands its output to the next step itself, as every step of such a
// chain does.
//
// The step record is shared by every descriptor using the chain, from any
// thread, so it is only read here (init points its __data at the constant
// record of its direction). Nothing is kept per descriptor either: the C
// library tells a module nothing when a descriptor is closed, so anything
// held through data->__statep would leak. Each call builds the engine's
// state it needs on the stack (see step_loop.h).
//
// Whatever happens, only statuses that iconv() knows for a conversion call
// are returned: any other makes it abort the calling program.
#include <gconv.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "gconv/big5p_to_internal.h"
#include "gconv/internal_to_big5p.h"
#include "gconv/next_step.h"

#define BIG5P_GCONV_EXPORT extern "C" __attribute__((visibility("default")))

BIG5P_GCONV_EXPORT int gconv_init(__gconv_step *step);
BIG5P_GCONV_EXPORT void gconv_end(__gconv_step *step);
BIG5P_GCONV_EXPORT int gconv(__gconv_step *step, __gconv_step_data *data,
                             const unsigned char **inptrp, const unsigned char *inend,
                             unsigned char **outbufstart, size_t *irreversible, int do_flush,
                             int consume_incomplete);

namespace {

// One direction of the module: its names, its bytes per character on each
// side, and its loop.
struct direction {
  const char *from_name;
  const char *to_name;
  int min_needed_from, max_needed_from, min_needed_to, max_needed_to;
  step_loop_fn loop;
};

// One or two BIG5+ bytes make one pivot character of four bytes, and back.
constexpr direction DIRECTIONS[] = {
    {"BIG5PLUS//", "INTERNAL", 1, 2, 4, 4, big5p_to_internal},
    {"INTERNAL", "BIG5PLUS//", 4, 4, 1, 2, internal_to_big5p},
};

// A flush: BIG5+ has no shift state, so only the state is cleared and the
// rest of the chain flushed.
int flush(__gconv_step *step, __gconv_step_data *data, __gconv_fct next, size_t *irreversible,
          int do_flush, int consume_incomplete) {
  std::memset(data->__statep, 0, sizeof(*data->__statep));
  if (next == nullptr) return __GCONV_OK;
  return next(step + 1, data + 1, nullptr, nullptr, nullptr, irreversible, do_flush,
              consume_incomplete);
}

// The most output worth converting in one round. When the next step is
// the last, it can take no more characters than its output room holds at
// its smallest size per character; converting a full buffer for it would
// make a caller's loop with a small buffer cost a full buffer per call.
unsigned char *round_end(const __gconv_step *step, const __gconv_step_data *data,
                         unsigned char *out) {
  unsigned char *const end = data->__outbufend;
  const __gconv_step_data *next_data = data + 1;
  if (!(next_data->__flags & __GCONV_IS_LAST) || next_data->__outbuf == nullptr) return end;
  const size_t room = static_cast<size_t>(next_data->__outbufend - next_data->__outbuf);
  const size_t min_bytes = static_cast<size_t>(std::max(step[1].__min_needed_to, 1));
  const size_t chars = room / min_bytes + 1;  // one more, so that it reports full
  const size_t our_bytes = static_cast<size_t>(step->__max_needed_to);
  const size_t available = static_cast<size_t>(end - out) / our_bytes;
  return chars < available ? out + chars * our_bytes : end;
}

// Converts rounds of input into our output buffer and, unless we are last,
// hands each round to the next step. When the next step takes only part of
// a round, the input is converted again from the round's start up to the
// point it reached, which leaves *inptrp at the first BIG5+ byte whose
// output it did not take (the conversion is deterministic).
//
// Discarded input is reported as the C library's own modules report it:
// __GCONV_ILLEGAL_INPUT at the end, unless our output buffer filled up
// later or the next step reported something itself. A round cut short by
// round_end is not a full buffer and keeps the report pending.
int convert(__gconv_step *step, __gconv_step_data *data, const direction &dir,
            const step_loop_options &options, __gconv_fct next, const unsigned char **inptrp,
            const unsigned char *inend, unsigned char **outbufstart, size_t *irreversible,
            int consume_incomplete) {
  unsigned char *out = outbufstart != nullptr ? *outbufstart : data->__outbuf;
  bool discard_pending = false;
  for (;;) {
    const unsigned char *const round_in = *inptrp;
    unsigned char *const round_out = out;
    unsigned char *const end =
        outbufstart != nullptr || next == nullptr ? data->__outbufend : round_end(step, data, out);
    size_t discarded = 0;
    int status = dir.loop(options, inptrp, inend, &out, end, &discarded);

    if (outbufstart != nullptr) {
      *outbufstart = out;
      return status;
    }
    ++data->__invocation_counter;
    if (next == nullptr) {
      data->__outbuf = out;
      if (irreversible != nullptr) *irreversible += discarded;
      return status;
    }
    if (status == __GCONV_FULL_OUTPUT)
      discard_pending = end != data->__outbufend && (discard_pending || discarded != 0);
    else if (status == __GCONV_EMPTY_INPUT && discard_pending)
      status = __GCONV_ILLEGAL_INPUT;

    if (out > round_out) {
      const unsigned char *taken = data->__outbuf;
      const int next_status =
          next(step + 1, data + 1, &taken, out, nullptr, irreversible, 0, consume_incomplete);
      if (next_status != __GCONV_EMPTY_INPUT) {
        if (taken != out) {
          *inptrp = round_in;
          out = round_out;
          size_t recounted = 0;
          dir.loop(options, inptrp, inend, &out, const_cast<unsigned char *>(taken), &recounted);
          if (out == round_out) --data->__invocation_counter;
        }
        status = next_status;
      } else if (status == __GCONV_FULL_OUTPUT) {
        status = __GCONV_OK;  // our buffer is drained: go round again
      }
    }
    if (status != __GCONV_OK) return status;
    out = data->__outbuf;
  }
}

int run(__gconv_step *step, __gconv_step_data *data, const unsigned char **inptrp,
        const unsigned char *inend, unsigned char **outbufstart, size_t *irreversible, int do_flush,
        int consume_incomplete) {
  __gconv_fct next = nullptr;
  if (!(data->__flags & __GCONV_IS_LAST)) {
    next = big5p_next_step_function(step, step + 1, gconv, gconv_init);
    if (next == nullptr) return __GCONV_ILLEGAL_DESCRIPTOR;
  }
  if (do_flush) return flush(step, data, next, irreversible, do_flush, consume_incomplete);

  const auto *dir = static_cast<const direction *>(step->__data);
  if (dir == nullptr) return __GCONV_ILLEGAL_DESCRIPTOR;
  // Skipping and substituting are allowed only where the caller counts them
  // (the C library passes no counter when the input must be kept as it is).
  step_loop_options options{};
  options.ignore_errors = (data->__flags & __GCONV_IGNORE_ERRORS) && irreversible != nullptr;
  options.transliterate = (data->__flags & __GCONV_TRANSLIT) && irreversible != nullptr;
  return convert(step, data, *dir, options, next, inptrp, inend, outbufstart, irreversible,
                 consume_incomplete);
}

}  // namespace

int gconv_init(__gconv_step *step) {
  for (const direction &dir : DIRECTIONS) {
    if (strcasecmp(step->__from_name, dir.from_name) != 0 ||
        strcasecmp(step->__to_name, dir.to_name) != 0)
      continue;
    step->__min_needed_from = dir.min_needed_from;
    step->__max_needed_from = dir.max_needed_from;
    step->__min_needed_to = dir.min_needed_to;
    step->__max_needed_to = dir.max_needed_to;
    step->__stateful = 0;
    step->__data = const_cast<direction *>(&dir);
    return __GCONV_OK;
  }
  return __GCONV_NOCONV;
}

void gconv_end(__gconv_step *) {}

int gconv(__gconv_step *step, __gconv_step_data *data, const unsigned char **inptrp,
          const unsigned char *inend, unsigned char **outbufstart, size_t *irreversible,
          int do_flush, int consume_incomplete) {
  // The module's entry points set errno on every call; the caller's errno
  // is iconv()'s business alone.
  const int saved_errno = errno;
  const int status =
      run(step, data, inptrp, inend, outbufstart, irreversible, do_flush, consume_incomplete);
  errno = saved_errno;
  return status;
}
