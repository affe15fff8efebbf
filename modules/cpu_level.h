// The instruction-set level of the modules' block conversions (both
// directions), chosen once per process from what the CPU and the operating
// system support. The levels are those of modules/cpu_levels.def, in its
// order. The environment variable BIG5P_CPU_LEVEL (a level's name) forces a
// lower level, for tests and benchmarks; a level the machine lacks is capped
// to the best one it has, so a forced setting never makes code fault. A
// kernel without code of its own for a level runs its best lower path there.
#ifndef MODULES_CPU_LEVEL_H
#define MODULES_CPU_LEVEL_H

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace module_cpu {
namespace {

enum class cpu_level : int {
#define BIG5P_CPU_LEVEL(name, what) name,
#include "modules/cpu_levels.def"
#undef BIG5P_CPU_LEVEL
};

inline constexpr cpu_level CPU_LEVELS[] = {
#define BIG5P_CPU_LEVEL(name, what) cpu_level::name,
#include "modules/cpu_levels.def"
#undef BIG5P_CPU_LEVEL
};

inline constexpr int CPU_LEVEL_COUNT = static_cast<int>(std::size(CPU_LEVELS));

inline const char *cpu_level_name(cpu_level level) {
  constexpr const char *NAMES[] = {
#define BIG5P_CPU_LEVEL(name, what) #name,
#include "modules/cpu_levels.def"
#undef BIG5P_CPU_LEVEL
  };
  const int i = static_cast<int>(level);
  return i >= 0 && i < CPU_LEVEL_COUNT ? NAMES[i] : NAMES[0];
}

#if defined(__x86_64__)
// The register states the operating system saves (XCR0).
inline uint64_t saved_register_states() {
  uint32_t low = 0;
  uint32_t high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<uint64_t>(high) << 32) | low;
}
#endif

// The best level the CPU and the operating system support.
inline cpu_level detected_cpu_level() {
#if defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || (d & bit_SSE2) == 0) return cpu_level::scalar;
  // x86-64-v2 as a whole: SSE3, SSSE3, SSE4.1, SSE4.2, POPCNT, CMPXCHG16B
  // and LAHF/SAHF in 64-bit mode.
  constexpr unsigned V2 =
      bit_SSE3 | bit_SSSE3 | bit_SSE4_1 | bit_SSE4_2 | bit_POPCNT | bit_CMPXCHG16B;
  if ((c & V2) != V2) return cpu_level::sse2;
  unsigned xa = 0, xb = 0, xc = 0, xd = 0;
  if (!__get_cpuid(0x80000001, &xa, &xb, &xc, &xd) || (xc & bit_LAHF_LM) == 0)
    return cpu_level::sse2;
  if ((c & bit_OSXSAVE) == 0) return cpu_level::sse42;
  const uint64_t states = saved_register_states();
  constexpr uint64_t XMM_YMM = 0x6;
  constexpr uint64_t XMM_YMM_ZMM = 0xE6;  // and the opmask and upper ZMM states
  if ((states & XMM_YMM) != XMM_YMM) return cpu_level::sse42;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return cpu_level::sse42;
  const bool avx2 = (b & bit_AVX2) != 0 && (b & bit_BMI) != 0;
  if (!avx2) return cpu_level::sse42;
  const bool avx512 = (states & XMM_YMM_ZMM) == XMM_YMM_ZMM && (b & bit_AVX512F) != 0 &&
                      (b & bit_AVX512BW) != 0 && (b & bit_AVX512VL) != 0;
  if (!avx512) return cpu_level::avx2;
  // VBMI2's compress and expand, VBMI's byte permute and BMI2's bit
  // extract: every CPU with VBMI2 has the other two.
  const bool vbmi2 = (c & bit_AVX512VBMI2) != 0 && (c & bit_AVX512VBMI) != 0 && (b & bit_BMI2) != 0;
  return vbmi2 ? cpu_level::avx512vbmi2 : cpu_level::avx512;
#else
  return cpu_level::scalar;
#endif
}

// The level BIG5P_CPU_LEVEL asks for, or the detected one.
inline cpu_level chosen_cpu_level() {
  const cpu_level best = detected_cpu_level();
  const char *setting = std::getenv("BIG5P_CPU_LEVEL");
  if (setting == nullptr) return best;
  for (cpu_level level : CPU_LEVELS)
    if (std::strcmp(setting, cpu_level_name(level)) == 0) return level < best ? level : best;
  return best;
}

// Chosen at the first conversion and kept for the process. Threads that race
// to the first choice compute the same value, so a relaxed store suffices.
inline std::atomic<int> active_level_cache{-1};

inline cpu_level active_cpu_level() {
  int level = active_level_cache.load(std::memory_order_relaxed);
  if (level < 0) {
    level = static_cast<int>(chosen_cpu_level());
    active_level_cache.store(level, std::memory_order_relaxed);
  }
  return static_cast<cpu_level>(level);
}

// The name of the level the process converts at (for a program's version
// text, say).
inline const char *active_cpu_level_name() { return cpu_level_name(active_cpu_level()); }

}  // namespace
}  // namespace module_cpu

#endif
