// Scripts as parameters of a test over (side, script).
#ifndef TESTS_ENGINE_SCRIPT_CASE_H
#define TESTS_ENGINE_SCRIPT_CASE_H

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

#include "tests/engine/engine_support.h"

namespace engine_test {

// gtest finds this by argument-dependent lookup and prints the name instead of the object's bytes.
inline void PrintTo(const script &s, std::ostream *os) { *os << s.name; }

class ScriptCase : public testing::TestWithParam<std::tuple<side, script>> {};

// gtest accepts only letters, digits and underscores in the result, which must be unique within a
// suite.
inline std::string script_name(const testing::TestParamInfo<std::tuple<side, script>> &info) {
  return side_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

}  // namespace engine_test

#endif
