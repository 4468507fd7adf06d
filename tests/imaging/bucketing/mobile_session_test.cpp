/*
 * Feeds JSON texts to decode_mobile_session_windows and checks either the number of windows that
 * come back or the start of the error text. The texts are glued together from shared fragments, so
 * a bad case differs from a good one in the one thing it tests. A parameterised test runs the
 * table of short bodies, and two separate tests compare decoded fields and try very deep nesting.
 * No network, file or cache is involved.
 */
#include "imaging/bucketing/mobile_session.hpp"

#include <gtest/gtest.h>

#include "support/session_windows_stand_in.hpp"

namespace {

using imaging::bucketing::mobile_session::decode_mobile_session_windows;
using imaging::bucketing::mobile_session::MobileSessionWindow;

// Has no braces and no outer commas, so a case can put it between other keys of a window.
const std::string k_times = R"("windowStart":"2024-05-01T09:55:00Z","windowEnd":"2024-05-01T10:00:00Z")";
// The closing brace is left off on purpose: a case either adds "}" or appends further keys first,
// which is how duplicate and unknown keys get into an otherwise valid window.
const std::string k_window = R"({"studentId":"s",)" + k_times + R"(,"cameraOffsetSeconds":1.5)";

// Gives a complete response with one window in which nothing but the two times varies. The texts
// go in unescaped, so they must not contain quotes or backslashes.
std::string window_between(const std::string& start, const std::string& end) {
  return R"({"data":[{"studentId":"s","windowStart":")" + start + R"(","windowEnd":")" + end +
         R"(","cameraOffsetSeconds":0}]})";
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct DecodeCase {
  std::string name;
  std::string body;
  std::string expected;  // "windows=N" or the start of the error text
};

// Built at start-up from k_times and k_window, which must therefore stay above it. Expected texts
// may stop early where the parser's own wording doesn't matter, as in EmptyStart. In InvalidUtf8
// the byte C3 opens a two-byte character but a quote follows, so the text is refused before any
// missing field is noticed.
const std::vector<DecodeCase> k_decode_cases = {
    {"EmptyData", R"({"data":[]})", "windows=0"},
    {"OneWindow", R"({"data":[)" + k_window + "}]}", "windows=1"},
    {"WhiteSpaceAfterIsFine", R"({"data":[]} )" "\n", "windows=0"},
    {"UnknownKeysOfAnyShapeAreSkipped",
     R"({"x":{"data":1,"y":[{"data":2}]},"data":[)" + k_window +
         R"(,"extra":{"studentId":[1,{"a":null}]},"extra":1}],"z":"data"})",
     "windows=1"},
    {"MissingData", R"({"items":[]})", "missing field `data`"},
    {"DuplicateData", R"({"data":[],"data":[]})", "duplicate field `data`"},
    {"DataIsNull", R"({"data":null})", "invalid type: null for `data`"},
    {"DataIsAnObject", R"({"data":{}})", "invalid type: object for `data`"},
    {"NotAnObject", R"([])", "invalid type: array for the response"},
    {"AWindowIsNoObject", R"({"data":[1]})", "invalid type: number for an entry of `data`"},
    {"MissingStudent", R"({"data":[{)" + k_times + R"(,"cameraOffsetSeconds":1}]})", "missing field `studentId`"},
    {"MissingOffset", R"({"data":[{"studentId":"s",)" + k_times + "}]}",
     "missing field `cameraOffsetSeconds`"},
    {"NullOffset", R"({"data":[{"studentId":"s",)" + k_times + R"(,"cameraOffsetSeconds":null}]})",
     "invalid type: null for `cameraOffsetSeconds`"},
    {"DuplicateOffset", R"({"data":[)" + k_window + R"(,"cameraOffsetSeconds":2}]})", "duplicate field `cameraOffsetSeconds`"},
    {"OffsetAsText", R"({"data":[{"studentId":"s",)" + k_times + R"(,"cameraOffsetSeconds":"3"}]})",
     "invalid type: string for `cameraOffsetSeconds`"},
    {"NullStudent", R"({"data":[{"studentId":null,)" + k_times + R"(,"cameraOffsetSeconds":1}]})",
     "invalid type: null for `studentId`"},
    {"StudentAsNumber", R"({"data":[{"studentId":7,)" + k_times + R"(,"cameraOffsetSeconds":1}]})",
     "invalid type: number for `studentId`"},
    {"DuplicateStudent", R"({"data":[)" + k_window + R"(,"studentId":"t"}]})", "duplicate field `studentId`"},
    {"DuplicateOptionalKey", R"({"data":[)" + k_window + R"(,"cameraSerial":null,"cameraSerial":"x"}]})",
     "duplicate field `cameraSerial`"},
    {"SerialAsNumber", R"({"data":[)" + k_window + R"(,"cameraSerial":5}]})", "invalid type: number for `cameraSerial`"},
    {"TimesWithOffsetsAndFractions", window_between("2024-05-01T11:55:00.25+02:00", "2024-05-01t10:00:00z"),
     "windows=1"},
    // The cache would keep such a window for good, and every later bucketing
    // of the engagement would stop at it.
    {"StartNotATime", window_between("yesterday", "2024-05-01T10:00:00Z"),
     "invalid value for `windowStart`: not an RFC 3339 time: input contains invalid characters"},
    {"EndNotATime", window_between("2024-05-01T09:55:00Z", "2024-05-01T10:00:00"),
     "invalid value for `windowEnd`: not an RFC 3339 time: premature end of input"},
    {"EmptyStart", window_between("", "2024-05-01T10:00:00Z"), "invalid value for `windowStart`"},
    {"TimeWithoutSeconds", window_between("2024-05-01T09:55", "2024-05-01T10:00:00Z"),
     "invalid value for `windowStart`"},
    {"AGoodWindowDoesNotCoverABadOne",
     R"({"data":[)" + k_window + R"(},{"studentId":"t","windowStart":"2024-05-01T10:00:00Z","windowEnd":"soon",)"
         R"("cameraOffsetSeconds":0}]})",
     "invalid value for `windowEnd`"},
    {"TextAfterTheObject", R"({"data":[]}x)", "syntax error"},
    {"TwoObjects", R"({"data":[]}{"data":[]})", "syntax error"},
    {"Truncated", R"({"data":[)", "syntax error"},
    {"Empty", "", "syntax error"},
    {"InvalidUtf8", "{\"data\":[{\"studentId\":\"\xC3\"}]}", "syntax error"},
};

// GoogleTest finds this overload by argument lookup and shows the case name on failure instead of
// the struct's raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeMobileSessionWindows : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeMobileSessionWindows, AcceptsOnlyWellFormedResponses) {
  const auto decoded = decode_mobile_session_windows(GetParam().body);
  // Success and failure are folded into one string, so an unexpected error fails the comparison
  // and prints its own text. The prefix "windows=1" would also match 10 windows, which no case
  // here has.
  const std::string outcome =
      decoded ? "windows=" + std::to_string(decoded.value().data.size()) : decoded.error();
  EXPECT_TRUE(outcome.starts_with(GetParam().expected)) << outcome;
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeMobileSessionWindows, testing::ValuesIn(k_decode_cases),
                         [](const auto& info) { return info.param.name; });

TEST(DecodeMobileSessionWindowsFields, ReadsEveryFieldNullsAsAbsentIntegersAsFloats) {
  const auto decoded = decode_mobile_session_windows(test_support::SessionWindowsStandIn::standard_body());
  ASSERT_TRUE(decoded) << decoded.error();
  // Must be an ASSERT, because the lines below index both entries.
  ASSERT_EQ(decoded.value().data.size(), 2u);
  // The initialiser is positional, so reordering the struct's fields changes what is compared
  // here. Nullopt stands for a key that is null or absent.
  EXPECT_EQ(decoded.value().data[0],
            (MobileSessionWindow{"s-ada", "2024-05-01T09:55:00Z", "2024-05-01T10:00:00Z", std::nullopt, std::nullopt,
                                 "sn-1", -3.0, "cam-A"}));
  EXPECT_EQ(decoded.value().data[1],
            (MobileSessionWindow{"s-ben", "2024-05-01T10:00:00Z", "2024-05-01T10:05:00Z", std::nullopt,
                                 "2024-05-01T10:04:00Z", std::nullopt, -3.0, "cam-A"}));
}

TEST(DecodeMobileSessionWindowsFields, DeepUnknownValuesAreSkippedWithoutBuildingThem) {
  // A decoder that recursed once per bracket could run out of stack at this depth. The `data` key
  // comes after the junk, so the skip must also end at exactly the right bracket.
  const std::string deep(100'000, '[');
  const auto decoded = decode_mobile_session_windows(R"({"junk":)" + deep + std::string(100'000, ']') + R"(,"data":[]})");
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_TRUE(decoded.value().data.empty());
}

}  // namespace
