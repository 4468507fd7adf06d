/*
 * Checks the conversion between instants, held as seconds and nanoseconds since 1970, and RFC 3339
 * text, and also the stamp used in logs. Each formatted text is parsed again and must give back
 * the same instant.
 */
#include "base/time_fmt.hpp"

#include <gtest/gtest.h>

namespace {

using base::time_fmt::Instant;

struct FormatCase {
  std::string name;
  Instant instant;
  std::string text;
};

// The fraction takes 0, 3, 6 or 9 digits, the fewest that lose nothing: 500000000 ns gives .500,
// 2000 ns needs six digits, and 1500 ns needs nine.
const std::vector<FormatCase> k_format_cases = {
    {"Epoch", {0, 0}, "1970-01-01T00:00:00+00:00"},
    {"HalfSecondThreeDigits", {0, 500'000'000}, "1970-01-01T00:00:00.500+00:00"},
    {"MicrosSixDigits", {0, 2'000}, "1970-01-01T00:00:00.000002+00:00"},
    {"NanosNineDigits", {0, 1'500}, "1970-01-01T00:00:00.000001500+00:00"},
    {"LastNanoOfDay", {86'399, 999'999'999}, "1970-01-01T23:59:59.999999999+00:00"},
    {"MillisLeadingZeros", {1'700'000'000, 7'000'000}, "2023-11-14T22:13:20.007+00:00"},
    {"LeapDay", {951'782'400, 0}, "2000-02-29T00:00:00+00:00"},
    {"BeforeEpoch", {-1, 0}, "1969-12-31T23:59:59+00:00"},
};

class ToRfc3339 : public testing::TestWithParam<FormatCase> {};
TEST_P(ToRfc3339, FewestExactFractionDigitsAndRoundTrip) {
  const auto text = base::time_fmt::to_rfc3339(GetParam().instant);
  EXPECT_EQ(text, GetParam().text);
  const auto back = base::time_fmt::parse_rfc3339(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, GetParam().instant);
}
INSTANTIATE_TEST_SUITE_P(Cases, ToRfc3339, testing::ValuesIn(k_format_cases),
                         [](const auto& info) { return info.param.name; });

TEST(ParseRfc3339, AcceptsOffsetsAndRefusesTheRest) {
  // An offset is subtracted to reach UTC: 10:05 at +01:00 and 04:05 at -05:00 are both 09:05Z. A
  // space or a lower-case z is accepted, while a missing offset, a day such as 30 February and a
  // tenth fraction digit are refused.
  const std::vector<std::pair<std::string, std::optional<Instant>>> cases = {
      {"2024-03-07T09:05:00Z", Instant{1'709'802'300, 0}},
      {"2024-03-07T10:05:00+01:00", Instant{1'709'802'300, 0}},
      {"2024-03-07T04:05:00.25-05:00", Instant{1'709'802'300, 250'000'000}},
      {"2024-03-07 09:05:00z", Instant{1'709'802'300, 0}},
      {"2024-03-07T09:05:00Z trailing", std::nullopt},
      {"2024-03-07T09:05:00", std::nullopt},
      {"2024-02-30T00:00:00Z", std::nullopt},
      {"2024-03-07T09:05:00.1234567891Z", std::nullopt},
      {"2024-03-07T09:05:00.Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    const auto r = base::time_fmt::parse_rfc3339(text);
    if (expected) {
      ASSERT_TRUE(r) << text << ": " << r.error();
      EXPECT_EQ(*r, *expected) << text;
    } else {
      EXPECT_FALSE(r) << text;
    }
  }
}

TEST(LogStamp, BracketsDateAndTime) {
  // The 999 milliseconds are dropped and not rounded up, so the stamp stays at second 00.
  EXPECT_EQ(base::time_fmt::log_stamp(Instant{1'741'338'300, 999'000'000}), "[2025-03-07][09:05:00]");
}

}  // namespace
