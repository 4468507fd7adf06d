/*
 * Checks the debug text of floats and optionals, whose exact form matters because it is compared
 * as a string.
 */
#include "cache/manifest/debug_text.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace cache::manifest;

TEST(DebugText, FloatsKeepAFractionOrAnExponent) {
  // Plain notation holds from 0.0001 up to 1e15, and whole numbers gain ".0". Beyond that, 1e16
  // and 1.5e-5 switch to an exponent. Negative zero keeps its sign.
  const std::vector<std::pair<double, std::string>> cases = {
      {1.0, "1.0"},         {0.25, "0.25"},         {-3.5, "-3.5"},     {0.0001, "0.0001"},
      {1e15, "1000000000000000.0"}, {1e16, "1e16"}, {1.5e-5, "1.5e-5"}, {1e-7, "1e-7"},
      {-0.0, "-0.0"},       {2.5e300, "2.5e300"},
      {std::numeric_limits<double>::infinity(), "inf"}, {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(debug_float(value), text) << text;
}

TEST(DebugText, OptionalsPrintSomeOrNone) {
  // Strings are quoted and inner quotes escaped.
  EXPECT_EQ(debug_optional(std::optional<std::string>("s\"1")), "Some(\"s\\\"1\")");
  EXPECT_EQ(debug_optional(std::optional<std::string>()), "None");
  EXPECT_EQ(debug_optional(std::optional<double>(0.5)), "Some(0.5)");
  EXPECT_EQ(debug_optional(std::optional<std::int64_t>(-1)), "Some(-1)");
  EXPECT_EQ(debug_optional(std::optional<std::int64_t>()), "None");
}

}  // namespace
