/*
 * Checks the UTF-8 helpers against the same kinds of bad input: stray continuation bytes, overlong
 * forms, surrogates, values above U+10FFFF and sequences cut short. utf8_lossy replaces them,
 * decode_utf8 reports length 0, and first_invalid_utf8 gives the position of the first one.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace {

struct LossyCase {
  std::string name;
  std::string input;
  std::string expected;
};

// The number of replacements matters. E2 82 is a correct beginning that was cut short and becomes
// one U+FFFD, whereas in ED A0 80 the second byte can already not follow the first, so each of the
// three bytes is replaced by itself.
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
  // Text is valid exactly when the lossy conversion leaves it unchanged, which ties the two
  // functions together.
  EXPECT_EQ(base::is_valid_utf8(GetParam().input), GetParam().input == GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Lossy, testing::ValuesIn(k_lossy_cases),
                         [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

struct DecodeCase {
  std::string name;
  std::string bytes;
  // Byte offset where decoding starts, not a count of characters.
  std::size_t at;
  char32_t value;      // when well-formed
  std::size_t length;  // 0: ill-formed
};

const std::vector<DecodeCase> k_decode_cases = {
    {"Ascii", "a", 0, U'a', 1},
    {"TwoByte", "\xC3\xA9", 0, U'\u00E9', 2},
    {"ThreeByteAfterAscii", "x\xE2\x82\xAC", 1, U'\u20AC', 3},
    {"FourByteLargest", "\xF4\x8F\xBF\xBF", 0, U'\U0010FFFF', 4},
    {"TruncatedAtTheEnd", "\xF0\x9F\x98", 0, 0, 0},
    {"Overlong", "\xE0\x80\xAF", 0, 0, 0},
    {"Surrogate", "\xED\xB0\x80", 0, 0, 0},
    {"LoneContinuation", "\x80", 0, 0, 0},
    {"AboveMax", "\xF5\x80\x80\x80", 0, 0, 0},
};

class DecodeUtf8 : public testing::TestWithParam<DecodeCase> {};
TEST_P(DecodeUtf8, ReadsOneWellFormedCharacterOrNothing) {
  const auto c = base::decode_utf8(GetParam().bytes, GetParam().at);
  EXPECT_EQ(c.length, GetParam().length);
  // The value has no meaning at length 0, so it is not compared then.
  if (c.length != 0) {
    EXPECT_EQ(c.value, GetParam().value);
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, DecodeUtf8, testing::ValuesIn(k_decode_cases),
                         [](const auto& info) { return info.param.name; });

TEST(FirstInvalidUtf8, FindsTheFirstBadByteAfterLongAsciiRuns) {
  EXPECT_EQ(base::first_invalid_utf8(""), std::nullopt);
  EXPECT_EQ(base::first_invalid_utf8("plain ascii, longer than a word \xC3\xA9"), std::nullopt);
  // The eight-byte skip must stop on the word that holds the bad byte,
  // wherever in the word it sits.
  for (std::size_t at = 0; at < 20; ++at) {
    std::string text(24, 'a');
    text[at] = '\xFF';
    EXPECT_EQ(base::first_invalid_utf8(text), at);
  }
  // The position is that of the lead byte E2 at 10, where the broken sequence starts, and not the
  // end of the text.
  EXPECT_EQ(base::first_invalid_utf8("0123456789\xE2\x82"), 10u);  // cut short at the end
}

}  // namespace
