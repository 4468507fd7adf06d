/*
 * Feeds hand-built EXIF fields to display_text and compares the result with the exact text
 * expected. Each row of the case table holds a field made by the two helpers, and the
 * parameterized test runs once per row. The rows cover string splitting and escaping, the date
 * form, numbers in both byte orders, and raw bytes.
 */
#include "imaging/media/exif/display.hpp"

#include <gtest/gtest.h>

namespace imaging::media::exif {
namespace {

// Nothing here ties count to the bytes, so a row must keep them in step: two shorts need count 2
// and four bytes.
Field field(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::vector<std::uint8_t> bytes,
            ByteOrder order = ByteOrder::Little) {
  return Field{tag, type, count, order, std::move(bytes)};
}

// The count comes from the view's length, so NULs inside or at the end are counted: "Canon\0"sv
// gives 6, while a plain C string would stop at 5.
Field ascii(std::uint16_t tag, std::string_view bytes) {
  return field(tag, type::k_ascii, static_cast<std::uint32_t>(bytes.size()),
               std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

using namespace std::string_view_literals;

struct DisplayCase {
  std::string name;
  Field field;
  std::string expected;
};

class DisplayText : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayText, MatchesTheStoredForm) { EXPECT_EQ(display_text(GetParam().field), GetParam().expected); }

// Tag 36867 is rewritten as a date only when its digits and colons fit, and text after the seconds
// is then dropped. Tag 306 with the same bytes stays quoted.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayText,
    testing::ValuesIn(std::vector<DisplayCase>{
        {"OneNul", ascii(271, "Canon\0"sv), R"("Canon")"},
        {"NoNul", ascii(271, "Canon"sv), R"("Canon")"},
        {"ThreeNuls", ascii(271, "Canon\0\0\0"sv), R"("Canon", "", "")"},
        {"TwoStrings", ascii(271, "Canon\0Inc\0"sv), R"("Canon", "Inc")"},
        {"Empty", ascii(271, ""sv), ""},
        {"OnlyNul", ascii(271, "\0"sv), R"("")"},
        {"QuoteAndBackslash", ascii(271, "a\"b\\c\0"sv), R"("a\"b\\c")"},
        {"BytesOutsidePrintable", ascii(271, "\x01\x7f\xc3\xa9~ \0"sv), R"("\x01\x7f\xc3\xa9~ ")"},
        {"DateTimeOriginal", ascii(36867, "2024:05:01 12:34:56\0"sv), "2024-05-01 12:34:56"},
        {"DateTimeOriginalWithTrailingText", ascii(36867, "2024:05:01 12:34:56.78\0second\0"sv),
         "2024-05-01 12:34:56"},
        {"DateTimeOriginalBlankWithColons", ascii(36867, "    :  :     :  :  \0"sv), R"("    :  :     :  :  ")"},
        {"DateTimeOriginalAllBlank", ascii(36867, "                   \0"sv), R"("                   ")"},
        {"DateTimeOriginalWithDashes", ascii(36867, "2024-05-01 12:34:56\0"sv), R"("2024-05-01 12:34:56")"},
        {"DateFormOfAnotherTag", ascii(306, "2024:05:01 12:34:56\0"sv), R"("2024:05:01 12:34:56")"},
        {"Shorts", field(274, type::k_short, 2, {1, 0, 2, 0}), "1, 2"},
        {"ShortBigEndian", field(274, type::k_short, 1, {0x01, 0x90}, ByteOrder::Big), "400"},
        {"SignedLong", field(1, type::k_slong, 1, {0xFF, 0xFF, 0xFF, 0xFF}), "-1"},
        {"Rational", field(33437, type::k_rational, 1, {28, 0, 0, 0, 10, 0, 0, 0}), "28/10"},
        {"SignedRational", field(37380, type::k_srational, 1, {0xFD, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0}), "-3/3"},
        {"Undefined", field(36864, type::k_undefined, 4, {'0', '2', '3', '1'}), "30323331"},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace imaging::media::exif
