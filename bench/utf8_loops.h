// Our conversion loops for the pairs between BIG5+ and UTF-8, as the
// benchmark times them: the engine's loop bound at compile time with the
// pair's run kernel at a CPU level, or without it (modules/utf8_run_pairs.h),
// on a handle of its own. Compiled with the module code's options in
// utf8_loops.cpp.
#ifndef BENCH_UTF8_LOOPS_H
#define BENCH_UTF8_LOOPS_H

#include <cstddef>

namespace bench {

enum class utf8_direction { big5p_to_utf8, utf8_to_big5p };

// The plain loop, one character at a time, as a level of its own.
inline constexpr int PLAIN_LOOP = -1;

struct utf8_loop;

// A handle of the pair with the kernel at level (a module_cpu::cpu_level as
// int) or PLAIN_LOOP; null when out of memory.
utf8_loop *open_utf8_loop(utf8_direction direction, int level);
// Converts the whole input in one call; the bytes written, or -1 when the
// call failed or did not consume all of the input.
long run_utf8_loop(utf8_loop *loop, const char *input, size_t input_len, char *output, size_t room);
void close_utf8_loop(utf8_loop *loop);

}  // namespace bench

#endif
