// The corpus tools' float grammar and their shortest number text.
#include "tools/common/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using tools::common::parse_f64;
using tools::common::shortest;

// Out-of-range magnitudes are not errors: `1e999` reads as infinity and `1e-999` as 0. Leading
// zeros do not mean octal, and the names of infinity are read in any letter case.
TEST(ToolFloat, ReadsDecimalsAndTheNamedSpecialValues) {
  struct Case {
    std::string text;
    double value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {"1", 1},        {"-1", -1},        {"+1.5", 1.5},         {"1.", 1},          {".5", 0.5},
      {"-.5", -0.5},   {"0.25", 0.25},    {"1e5", 1e5},          {"1E-5", 1e-5},     {"2.5e+3", 2500},
      {"007", 7},      {"1e999", inf},    {"-1e999", -inf},      {"1e-999", 0},      {"inf", inf},
      {"-INF", -inf},  {"Infinity", inf}, {"+iNfInItY", inf},
  };
  for (const auto& c : cases) {
    const auto read = parse_f64(c.text);
    ASSERT_TRUE(read) << c.text << ": " << read.error();
    EXPECT_EQ(read.value(), c.value) << c.text;
  }
  // Kept apart from the table because NaN is unequal even to itself, so `EXPECT_EQ` could never
  // pass.
  for (const auto* text : {"nan", "NaN", "-nan", "+NAN"}) {
    const auto read = parse_f64(text);
    ASSERT_TRUE(read) << text;
    EXPECT_TRUE(std::isnan(read.value())) << text;
  }
}

// `strtod` skips leading space, reads hexadecimal and `nan(...)`, and stops quietly at the first
// character it cannot use; the grammar here takes the whole text or nothing. Empty text alone has
// its own message.
TEST(ToolFloat, RefusesWhatStrtodWouldStillTake) {
  EXPECT_EQ(parse_f64("").error(), "cannot parse float from empty string");
  for (const auto* text : {" 1", "1 ", "\t1", "0x10", "0x1p3", "nan(1)", "nan()", "e5", ".", "-", "+", "1e", "1e+",
                           "--1", "+-1", "1..2", "1.2.3", "infin", "infinityy", "in", "1,5", "1_0", "1f", "\u0661",
                           "1e5.5", ".e5"}) {
    const auto read = parse_f64(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error(), "invalid float literal") << text;
  }
}

// Compares text, not numbers, since 0.0 and -0.0 are equal as doubles and only the text tells `0`
// from `-0`. The sum 0.1 + 0.2 needs all 17 digits, because `0.3` would read back as a different
// double.
TEST(ToolFloat, ShortestTextReadsBackAndNeverUsesAnExponent) {
  struct Case {
    double value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {70.0, "70"},       {72.5, "72.5"},        {0.00001, "0.00001"},  {-0.5, "-0.5"},
      {0.1 + 0.2, "0.30000000000000004"},        {1e21, "1000000000000000000000"},
      {1.5e-7, "0.00000015"}, {0.0, "0"},        {-0.0, "-0"},          {123456789.125, "123456789.125"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest(c.value), c.text);
}

}  // namespace
