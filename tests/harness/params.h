// Readable names for parameterised tests: a test name from any label, and a
// name generator for any parameter type with a Label() beside it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace harness {

// What gtest refuses in a name becomes '_'.
inline std::string TestName(std::string label) {
  for (char& c : label)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return label.empty() ? "_" : label;
}

// For INSTANTIATE_TEST_SUITE_P: the parameter's Label(const P&), found beside P.
struct ByLabel {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    return TestName(Label(info.param));
  }
};

}  // namespace harness
