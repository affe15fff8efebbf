// Which CPU levels of the run kernels this machine has, read from the
// processor (cpuid) and the operating system (xgetbv) by the tests' own
// code, bit by bit from the processor manuals, so that the tests can hold
// the modules' dispatch (modules/cpu_level.h) to it instead of trusting it:
//
//   sse2         SSE2
//   sse42        x86-64-v2: SSE3, SSSE3, SSE4.1, SSE4.2, POPCNT, CMPXCHG16B
//                and LAHF/SAHF in 64-bit mode
//   avx2         that and AVX2 and BMI1, with the XMM and YMM states saved
//                by the operating system
//   avx512       that and AVX-512 F, BW and VL, with the opmask and both
//                upper ZMM states saved too
//   avx512vbmi2  that and AVX-512 VBMI2, AVX-512 VBMI and BMI2
//
// Levels are numbered as module_cpu::cpu_level (0 scalar to 5 avx512vbmi2).
#ifndef TESTS_SUPPORT_MACHINE_CPU_LEVELS_H
#define TESTS_SUPPORT_MACHINE_CPU_LEVELS_H

#include <cstdint>

namespace machine_cpu {

inline constexpr int SCALAR = 0;
inline constexpr int SSE2 = 1;
inline constexpr int SSE42 = 2;
inline constexpr int AVX2 = 3;
inline constexpr int AVX512 = 4;
inline constexpr int AVX512VBMI2 = 5;

struct registers {
  uint32_t eax, ebx, ecx, edx;
};

#if defined(__x86_64__)
inline registers cpuid(uint32_t leaf, uint32_t subleaf) {
  registers r{};
  __asm__ volatile("cpuid"
                   : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx)
                   : "a"(leaf), "c"(subleaf));
  return r;
}

inline uint64_t xcr0() {
  uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0u));
  return static_cast<uint64_t>(high) << 32 | low;
}
#endif

inline bool bit(uint32_t word, int n) { return (word >> n & 1u) != 0; }

// The best level the machine has.
inline int best_level() {
#if defined(__x86_64__)
  const uint32_t max_leaf = cpuid(0, 0).eax;
  if (max_leaf < 1) return SCALAR;
  const registers one = cpuid(1, 0);
  if (!bit(one.edx, 26)) return SCALAR;  // SSE2
  // SSE3, SSSE3, SSE4.1, SSE4.2, POPCNT, CMPXCHG16B
  const bool v2_basic = bit(one.ecx, 0) && bit(one.ecx, 9) && bit(one.ecx, 19) &&
                        bit(one.ecx, 20) && bit(one.ecx, 23) && bit(one.ecx, 13);
  const bool lahf = cpuid(0x80000000, 0).eax >= 0x80000001 && bit(cpuid(0x80000001, 0).ecx, 0);
  if (!v2_basic || !lahf) return SSE2;
  const bool osxsave = bit(one.ecx, 27);
  if (!osxsave || max_leaf < 7) return SSE42;
  const uint64_t states = xcr0();
  const bool ymm_saved = (states >> 1 & 1) != 0 && (states >> 2 & 1) != 0;  // XMM, YMM
  // opmask, upper halves of ZMM0-15, ZMM16-31
  const bool zmm_saved =
      ymm_saved && (states >> 5 & 1) != 0 && (states >> 6 & 1) != 0 && (states >> 7 & 1) != 0;
  const registers seven = cpuid(7, 0);
  const bool avx2 = bit(seven.ebx, 5) && bit(seven.ebx, 3);  // AVX2, BMI1
  if (!avx2 || !ymm_saved) return SSE42;
  // AVX-512 F, BW, VL
  const bool avx512 = bit(seven.ebx, 16) && bit(seven.ebx, 30) && bit(seven.ebx, 31);
  if (!avx512 || !zmm_saved) return AVX2;
  // AVX-512 VBMI2, AVX-512 VBMI, BMI2
  return bit(seven.ecx, 6) && bit(seven.ecx, 1) && bit(seven.ebx, 8) ? AVX512VBMI2 : AVX512;
#else
  return SCALAR;
#endif
}

// Whether the machine has a level (every level up to its best).
inline bool has_level(int level) { return level <= best_level(); }

}  // namespace machine_cpu

#endif
