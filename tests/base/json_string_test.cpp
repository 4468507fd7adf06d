/*
 * Checks the writer that turns text into a quoted JSON string, in its returning, appending and
 * raw-buffer forms. A table fixes the expected bytes for escapes and ill-formed UTF-8, and random
 * input is compared with the JSON library's output. The last test holds the buffer form to its
 * announced capacity.
 */
#include "base/json_string.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace {

struct JsonStringCase {
  std::string name;
  std::string text;
  std::string expected;
};

// Control bytes after a NUL need the explicit length, as a plain literal would end there. Literals
// such as "a\xFF" "b" are split because a hex escape would otherwise take the "b" in as a further
// digit.
const std::vector<JsonStringCase> k_json_string_cases = {
    {"Empty", "", R"("")"},
    {"Plain", "IMG_0001.CR3", R"("IMG_0001.CR3")"},
    {"QuoteAndBackslash", R"(a "b" \c)", R"("a \"b\" \\c")"},
    {"ShortEscapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
    {"OtherControls", std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
    {"DeleteAndNonAsciiAsThemselves", "\x7F caf\xC3\xA9 \xE2\x82\xAC", "\"\x7F caf\xC3\xA9 \xE2\x82\xAC\""},
    {"IllFormedBecomesReplacement", "a\xFF" "b\xE2\x82", "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\""},
    {"EscapeAfterReplacement", "\xC0\n", "\"\xEF\xBF\xBD\\n\""},
};

class JsonString : public testing::TestWithParam<JsonStringCase> {};
TEST_P(JsonString, EscapesOnlyWhatJsonRequires) {
  EXPECT_EQ(base::json_string(GetParam().text), GetParam().expected);
  // The appending form must keep what the string already holds.
  std::string appended = "[";
  base::append_json_string(appended, GetParam().text);
  EXPECT_EQ(appended, "[" + GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, JsonString, testing::ValuesIn(k_json_string_cases),
                         [](const auto& info) { return info.param.name; });

// The writer replaced a JSON library's dump in several places; its bytes must
// stay those of the library's own string output, ill-formed input included.
TEST(JsonString, MatchesTheJsonLibraryOnArbitraryBytes) {
  // A fixed seed gives the same texts on each run, so a mismatch can be repeated.
  std::mt19937 random(20240611);
  // Bytes that make up escapes, ASCII and every kind of lead and continuation.
  const std::string alphabet("\x00\x1f\"\\a\x7f\x80\xbf\xc0\xc2\xdf\xe0\xa0\xed\x9f\xef\xf0\x90\xf4\x8f\xf5\xff", 22);
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 12, '\0');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    // Non-ASCII text stays unescaped here and ill-formed bytes become U+FFFD, the two settings
    // that json_string has to match.
    const std::string library =
        nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    ASSERT_EQ(base::json_string(text), library) << testing::PrintToString(text);
  }
}

TEST(WriteJsonString, StaysWithinTheCapacityForTheWorstText) {
  const std::string text(100, '\x01');
  std::string buffer(base::json_string_capacity(text.size()), '#');
  char* end = base::write_json_string(buffer.data(), text);
  EXPECT_EQ(static_cast<std::size_t>(end - buffer.data()), buffer.size());
  EXPECT_EQ(buffer.substr(0, 8), "\"\\u0001\\");
}

}  // namespace
