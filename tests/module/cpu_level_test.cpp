// The modules' choice of CPU level (modules/cpu_level.h) against what the
// machine has, as the tests read it themselves from cpuid and xgetbv
// (tests/support/machine_cpu_levels.h). A level the machine has and the
// dispatch does not choose fails here: the tests of that level would
// otherwise be skipped and the suite stay green while the machine runs a
// slower path than it should.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "modules/cpu_level.h"
#include "tests/support/machine_cpu_levels.h"

namespace {

using module_cpu::cpu_level;
using module_cpu::cpu_level_name;

std::string name_of(int level) { return cpu_level_name(static_cast<cpu_level>(level)); }

// Sets BIG5P_CPU_LEVEL (or removes it) for the life of the object and puts
// back what was there.
class level_setting {
 public:
  explicit level_setting(const char *value) {
    if (const char *old = std::getenv("BIG5P_CPU_LEVEL")) saved_ = old;
    if (value == nullptr)
      unsetenv("BIG5P_CPU_LEVEL");
    else
      setenv("BIG5P_CPU_LEVEL", value, 1);
  }
  ~level_setting() {
    if (saved_)
      setenv("BIG5P_CPU_LEVEL", saved_->c_str(), 1);
    else
      unsetenv("BIG5P_CPU_LEVEL");
  }
  level_setting(const level_setting &) = delete;
  level_setting &operator=(const level_setting &) = delete;

 private:
  std::optional<std::string> saved_;
};

TEST(CpuLevel, DetectionFindsTheBestLevelTheMachineHas) {
  const int best = machine_cpu::best_level();
  EXPECT_EQ(name_of(static_cast<int>(module_cpu::detected_cpu_level())), name_of(best))
      << "the machine has " << name_of(best);
  const level_setting none(nullptr);
  EXPECT_EQ(name_of(static_cast<int>(module_cpu::chosen_cpu_level())), name_of(best))
      << "without BIG5P_CPU_LEVEL the dispatch must choose the best level";
}

// A setting chooses its level on a machine that has it and the best the
// machine has otherwise; a setting that names no level (or is empty) is
// ignored.
TEST(CpuLevel, SettingChoosesItsLevelUpToTheBest) {
  const int best = machine_cpu::best_level();
  for (const cpu_level level : module_cpu::CPU_LEVELS) {
    const level_setting set(cpu_level_name(level));
    const int expected = static_cast<int>(level) <= best ? static_cast<int>(level) : best;
    EXPECT_EQ(name_of(static_cast<int>(module_cpu::chosen_cpu_level())), name_of(expected))
        << "BIG5P_CPU_LEVEL=" << cpu_level_name(level) << ", the machine has " << name_of(best);
  }
  for (const char *odd : {"", "no such level", "AVX2", "avx512vbmi", "4"}) {
    const level_setting set(odd);
    EXPECT_EQ(name_of(static_cast<int>(module_cpu::chosen_cpu_level())), name_of(best))
        << "BIG5P_CPU_LEVEL=\"" << odd << "\"";
  }
}

}  // namespace
