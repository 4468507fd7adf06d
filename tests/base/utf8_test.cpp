#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace {

struct LossyCase {
  std::string name;
  std::string input;
  std::string expected;
};

const std::vector<LossyCase> k_lossy_cases = {
    {"Ascii", "abc", "abc"},
    {"TwoByte", "caf\xC3\xA9", "caf\xC3\xA9"},
    {"LoneContinuation", "a\x80z", "a\xEF\xBF\xBDz"},
    {"TruncatedThreeByte", "a\xE2\x82", "a\xEF\xBF\xBD"},
    {"Surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"Overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"AboveMax", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
};

class Utf8Lossy : public testing::TestWithParam<LossyCase> {};
TEST_P(Utf8Lossy, ReplacesIllFormedSequences) {
  EXPECT_EQ(base::utf8_lossy(GetParam().input), GetParam().expected);
  EXPECT_EQ(base::is_valid_utf8(GetParam().input), GetParam().input == GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Lossy, testing::ValuesIn(k_lossy_cases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
