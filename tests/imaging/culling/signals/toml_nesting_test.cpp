/*
 * Checks toml_nesting_depth, which gives the deepest nesting found in a TOML text and stops
 * counting once it is above a limit. A table of small texts fixes what counts and what is skipped,
 * and a last test holds the built-in presets to a depth of 8.
 */
#include "imaging/culling/signals/toml_nesting.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/culling/signals/scoring_profile.hpp"

namespace imaging::culling::signals {
namespace {

std::string repeat_text(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

struct NestingCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  std::string name;
  std::string text;
  std::size_t depth;
};

// Header parts count two each and a double bracket adds one, and keys below add to that: [a.b]
// with c is 4 + 1 = 5, [[a]] with b is 3 + 1 = 4. In InlineTables, a, the two braces and the dot
// in c.d make 4. With the limit at 64, keys and brackets add one and stop at 65, while header
// parts go from 64 to 66.
const std::vector<NestingCase> k_nesting_cases = {
    {"Empty", "", 0},
    {"OneKey", "a = 1\n", 1},
    {"DottedKey", "a.b.c = 1\n", 3},
    {"QuotedPartsHoldDots", "\"a.b\".'c.d' = 1\n", 2},
    {"DotsInValuesDoNotCount", "a = 1.5\nb = 1979-05-27T07:32:00.5Z\nc = 1e3\n", 1},
    {"TableHeaderCountsTwicePerPart", "[a.b]\nc = 1\n", 5},
    {"ArrayOfTablesHeader", "[[a]]\nb = 1\n", 4},
    {"HeaderKeepsCountingForItsKeys", "[a]\nb.c = 1\n[d]\ne = 1\n", 4},
    {"NestedArrays", "a = [[1], [[2]]]\n", 4},
    {"InlineTables", "a = { b = { c.d = 1 }, e = 2 }\n", 4},
    {"ArrayAcrossLines", "a = [\n  [1],\n  { b = [2] },\n]\n", 4},
    {"InlineTableInArrayOfTables", "[[r]]\nh = [{ k = \"x\", t = 0.3 }]\n", 6},
    {"CommentsAreSkipped", "# a.b.c.d = [[[[\na = 1 # [[[[ {{{{\n", 1},
    {"BasicStringsAreSkipped", "a = \"[[[ \\\" {{{ x.y.z\"\n", 1},
    {"LiteralStringsAreSkipped", "a = '[[[ {{{'\n", 1},
    {"MultiLineStringsAreSkipped", "a = \"\"\"\n[b.c.d]\n\\\"\"\" [[[\n\"\"\"\nc = '''\n[[e.f]]\n'''\n", 1},
    {"UnterminatedStringEndsAtItsLine", "a = \"open\nb.c.d = 1\n", 3},
    {"StopsAboveTheLimit", "a" + repeat_text(".a", 49999) + " = 1\n", 65},
    {"StopsInAnOpenHeader", "[" + repeat_text("a.", 1000), 66},
    {"StopsInDeepValues", "a = " + repeat_text("[", 100000), 65},
};

class TomlNesting : public testing::TestWithParam<NestingCase> {};

TEST_P(TomlNesting, CountsKeysHeadersAndContainers) {
  EXPECT_EQ(toml_nesting_depth(GetParam().text, 64), GetParam().depth);
}

INSTANTIATE_TEST_SUITE_P(Cases, TomlNesting, testing::ValuesIn(k_nesting_cases),
                         [](const auto& info) { return info.param.name; });

TEST(TomlNesting, ThePresetsStayFarBelowTheLimit) {
  for (const char* name : {"lifestyle", "studio"}) {
    const auto text = preset_text(name);
    ASSERT_TRUE(text);
    EXPECT_LE(toml_nesting_depth(*text, k_max_profile_depth), 8U) << name;
  }
}

}  // namespace
}  // namespace imaging::culling::signals
