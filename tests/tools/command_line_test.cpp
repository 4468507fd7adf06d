/*
 * Checks the harness's command-line parser through a table of argument lists, each paired with one
 * line of expected text. `summary` parses a list and flattens the outcome, success or error, into
 * such a line, so a case needs no code of its own. One parameterized test compares the two texts
 * for each row, and the row's name becomes part of the test's name.
 */
#include "tools/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using harness::CommandLine;

// Writes the mode with its own fields first, then the shared options in a fixed order, whatever
// order they were given in. Errors get the prefix `error: `, which keeps a refusal from matching a
// successful parse.
std::string summary(const std::vector<const char*>& args) {
  const auto line = harness::parse_command_line(args);
  if (!line) return "error: " + line.error();
  const auto& l = line.value();
  std::string out;
  switch (l.mode) {
    case CommandLine::Mode::Call: out = "call " + l.command + " " + l.args_json; break;
    case CommandLine::Mode::Script: out = "script " + l.script; break;
    case CommandLine::Mode::Describe: out = "describe"; break;
    case CommandLine::Mode::Session: out = "session"; break;
    case CommandLine::Mode::Cull:
      out = "cull " + l.cull_engagement + " profile=" + l.profile;
      // Tests whether a count is present, not whether it is nonzero: 0 is a real request to cancel
      // before the run and must show as `cancel-after=0`.
      if (l.cancel_after) out += " cancel-after=" + std::to_string(*l.cancel_after);
      break;
  }
  if (l.data_dir) out += " data=" + l.data_dir->string();
  for (const auto& [key, value] : l.settings) out += " set[" + key + "]=" + value;
  // Shown only when it differs from the default, which keeps most rows short; an explicit
  // `--timeout 30` would read the same as none.
  if (l.timeout != harness::k_default_timeout) out += " timeout=" + std::to_string(l.timeout.count()) + "ms";
  return out;
}

// 100000 nested arrays, balanced and thus well-formed JSON, so the refusal can only come from the
// depth limit. The string must stay at namespace scope and above the table: the row keeps just its
// `c_str()` pointer, and objects in one source file are initialized from top to bottom.
const std::string k_deep_arguments = std::string(100000, '[') + std::string(100000, ']');

// The arguments are plain pointers, as `main` receives them, so whatever they point to must
// outlive the tests; string literals do.
struct LineCase {
  std::string name;
  std::vector<const char*> args;
  std::string expected;
};

// Covers each mode, the repeatable `--set` with its order kept, and the refusals. Where several
// rules could apply, the expected message also fixes which check comes first. The timeout rows lie
// on both sides of the range: 0 and 3601 are refused, 0.25 becomes 250 ms.
const std::vector<LineCase> k_line_cases = {
    {"OneCall", {"cancel_upload", "{\"engagementId\":\"e\"}"}, "call cancel_upload {\"engagementId\":\"e\"}"},
    {"CallWithDataDir", {"--data-dir", "/d", "get_default_staging_root", "{}"}, "call get_default_staging_root {} data=/d"},
    {"ScriptFromStdin", {"--script", "-"}, "script -"},
    {"ScriptWithOptionsInAnyOrder", {"--timeout", "0.25", "--script", "s.txt", "--data-dir", "/d"},
     "script s.txt data=/d timeout=250ms"},
    {"Describe", {"--describe"}, "describe"},
    {"SettingsInOrderWithEmptyValuesAndEquals",
     {"--set", "service.base_url=http://127.0.0.1:9/a=b", "--script", "-", "--set", "uploads.loopback-2=",
      "--set", "service.base_url=again"},
     "script - set[service.base_url]=http://127.0.0.1:9/a=b set[uploads.loopback-2]= set[service.base_url]=again"},
    {"SettingWithoutEquals", {"--set", "service.base_url", "--script", "-"},
     "error: `--set` takes KEY=VALUE, not `service.base_url`"},
    {"SettingWithBadKey", {"--set", "Service.URL=x", "cancel_upload", "{}"},
     "error: `Service.URL` is not a test setting key: dot-separated words of a-z, 0-9, '_' and '-', each starting "
     "with a letter"},
    {"SettingWithEmptyKey", {"--set", "=x", "--script", "-"},
     "error: `` is not a test setting key: dot-separated words of a-z, 0-9, '_' and '-', each starting with a "
     "letter"},
    {"Nothing", {}, "error: expected COMMAND 'JSON-ARGS'"},
    {"CallWithoutArguments", {"cancel_upload"}, "error: expected COMMAND 'JSON-ARGS'"},
    {"CallWithTooMany", {"cancel_upload", "{}", "{}"}, "error: expected COMMAND 'JSON-ARGS'"},
    {"ArgumentsNotJson", {"cancel_upload", "{not json"}, "error: the arguments are not JSON: {not json"},
    // Refused before parsing: a nesting this deep would exhaust the stack.
    {"ArgumentsTooDeep", {"cancel_upload", k_deep_arguments.c_str()},
     "error: the arguments are refused: the message nests arrays and objects more than 64 levels deep"},
    {"UnknownOption", {"--verbose", "cancel_upload", "{}"}, "error: unknown option `--verbose`"},
    {"OptionWithoutValue", {"--data-dir"}, "error: `--data-dir` needs a value"},
    {"OptionTwice", {"--script", "a", "--script", "b"}, "error: `--script` given twice"},
    {"ScriptAndCommand", {"--script", "a", "cancel_upload", "{}"},
     "error: `--script` takes no command: the script holds the calls"},
    {"DescribeWithMore", {"--describe", "--data-dir", "/d"}, "error: `--describe` takes no other arguments"},
    {"TimeoutZero", {"--timeout", "0", "--script", "-"},
     "error: `--timeout` takes seconds from 0.001 to 3600, not `0`"},
    {"TimeoutNotANumber", {"--timeout", "5s", "--script", "-"},
     "error: `--timeout` takes seconds from 0.001 to 3600, not `5s`"},
    {"Cull", {"--data-dir", "/d", "--cull", "eng-1"}, "cull eng-1 profile=lifestyle data=/d"},
    {"CullWithProfileAndCancel", {"--cancel-after", "0", "--cull", "eng-1", "--profile", "/p/studio.toml"},
     "cull eng-1 profile=/p/studio.toml cancel-after=0"},
    {"CancelAfterNotACount", {"--cull", "e", "--cancel-after", "-1"},
     "error: `--cancel-after` takes a count of events, not `-1`"},
    {"ProfileWithoutCull", {"--profile", "studio", "cancel_upload", "{}"},
     "error: `--profile` and `--cancel-after` go with `--cull`"},
    {"CullAndCommand", {"--cull", "e", "cancel_upload", "{}"}, "error: `--cull` takes no command and no script"},
    {"Session", {"--data-dir", "/d", "--session", "--set", "upload.allow_loopback=true"},
     "session data=/d set[upload.allow_loopback]=true"},
    {"SessionTwice", {"--session", "--session"}, "error: `--session` given twice"},
    {"SessionAndScript", {"--session", "--script", "-"},
     "error: `--session` takes no command, no script and no `--cull`: standard input holds the calls"},
    {"SessionAndCommand", {"--session", "cancel_upload", "{}"},
     "error: `--session` takes no command, no script and no `--cull`: standard input holds the calls"},
    {"TimeoutTooLong", {"--timeout", "3601", "--script", "-"},
     "error: `--timeout` takes seconds from 0.001 to 3600, not `3601`"},
};

// Adds nothing to the fixture; it exists to give the parameterized test its type.
class ParseCommandLine : public testing::TestWithParam<LineCase> {};

TEST_P(ParseCommandLine, ReadsTheModeAndOptions) { EXPECT_EQ(summary(GetParam().args), GetParam().expected); }

// The last argument names each test after its row instead of its index. GoogleTest requires such
// names to be unique and made of letters, digits and underscores, so a new row's `name` must
// follow that.
INSTANTIATE_TEST_SUITE_P(Cases, ParseCommandLine, testing::ValuesIn(k_line_cases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
