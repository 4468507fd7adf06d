/*
 * Text in the form of an Info.lua goes through parse_info_lua_version, and what comes back is
 * printed with version_text and compared with the table's third column. An empty result is shown
 * as "none", so readable and unreadable inputs share one table. A last test checks the ordering of
 * versions without any parsing.
 */
#include "imaging/edit_bridge/plugin_version.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace imaging::edit_bridge {
namespace {

struct VersionCase {
  std::string name;
  std::string text;
  std::string expected;  // "1.2.3" or "none"
};

// The first VERSION table settles the result even when it is incomplete: in FirstTableDecides it
// lacks a revision, so the complete second table is not used. Within a table a value that does not
// fit is passed over: 4294967296 is 2^32, one more than 32 bits hold, so the next major, 7, is
// taken.
const std::vector<VersionCase> k_version_cases = {
    {"WithBuildNumber", "VERSION = { major = 2, minor = 0, revision = 14, build = 1203 }", "2.0.14"},
    {"AnyFieldOrder", "VERSION={revision=3,minor=2,major=1}", "1.2.3"},
    {"FirstTableDecides", "VERSION = { major = 1, minor = 2 }\nVERSION = { major = 3, minor = 4, revision = 5 }",
     "none"},
    {"NameWithoutTableSkipped", "-- VERSION is below\nVERSION = { major = 4, minor = 5, revision = 6 }", "4.5.6"},
    {"EqualsWithoutBraceSkipped", "VERSION = 3\nVERSION = { major = 1, minor = 0, revision = 0 }", "1.0.0"},
    {"HugeMajorSkipped", "VERSION = { major = 4294967296, major = 7, minor = 0, revision = 0 }", "7.0.0"},
    {"LargestMajor", "VERSION = { major = 4294967295, minor = 0, revision = 0 }", "4294967295.0.0"},
    {"NegativeMajor", "VERSION = { major = -1, minor = 0, revision = 0 }", "none"},
    {"LeadingZerosAndFraction", "VERSION = { major = 007, minor = 1.5, revision = 0 }", "7.1.0"},
    {"QuotedValue", "VERSION = { major = \"1\", minor = 0, revision = 0 }", "none"},
    {"SubstringFieldName", "VERSION = { xmajor = 9, minor = 1, revision = 2 }", "9.1.2"},
    {"UnicodeWhiteSpace", "VERSION\xC2\xA0=\xE2\x80\x83{ major\xE3\x80\x80= 1, minor = 2, revision = 3 }", "1.2.3"},
    {"NoClosingBrace", "VERSION = { major = 1, minor = 2, revision = 3", "1.2.3"},
    {"FieldAfterBraceIgnored", "VERSION = { major = 1, minor = 2 } revision = 3", "none"},
    {"NoVersion", "return { LrSdkVersion = 10.0 }", "none"},
    {"LowerCaseName", "version = { major = 1, minor = 2, revision = 3 }", "none"},
};

class InfoLuaVersion : public testing::TestWithParam<VersionCase> {};

TEST_P(InfoLuaVersion, ReadsTheFirstVersionTable) {
  const auto version = parse_info_lua_version(GetParam().text);
  EXPECT_EQ(version ? version_text(*version) : "none", GetParam().expected);
}

// GoogleTest builds test ids from these names, so each must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, InfoLuaVersion, testing::ValuesIn(k_version_cases),
                         [](const auto& info) { return info.param.name; });

// Compared as text, "10" would sort before "9" and 1.10.0 would look older than 1.9.9.
TEST(PluginVersionOrder, ComparesNumbersNotText) {
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_LT((PluginVersion{1, 9, 9}), (PluginVersion{1, 10, 0}));
  EXPECT_GT((PluginVersion{2, 0, 0}), (PluginVersion{1, 99, 99}));
  EXPECT_EQ(version_text(PluginVersion{1, 20, 3}), "1.20.3");
}

}  // namespace
}  // namespace imaging::edit_bridge
