/*
 * Checks the script parser by flattening its result into one string and comparing that with a
 * table of cases. Steps and errors share this string form, so a case states either the steps with
 * their line numbers or the exact error message. Each row of the table runs as a test of its own.
 */
#include "tools/script.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using harness::ScriptStep;

// One word per step: "call@LINE:COMMAND ARGS", "wait@LINE",
// "event@LINE:NAME*COUNT"; or the error.
std::string summary(const std::string& text) {
  const auto steps = harness::parse_script(text);
  if (!steps) return "error: " + steps.error();
  std::string out;
  for (const auto& step : steps.value()) {
    if (!out.empty()) out += " | ";
    const auto at = "@" + std::to_string(step.line);
    // Each kind prints just the fields it uses, so a stray value in a field of another kind would
    // not show up here.
    switch (step.kind) {
      case ScriptStep::Kind::Call: out += "call" + at + ":" + step.command + " " + step.args_json; break;
      case ScriptStep::Kind::Wait: out += "wait" + at; break;
      case ScriptStep::Kind::WaitEvent: out += "event" + at + ":" + step.event + "*" + std::to_string(step.count); break;
    }
  }
  return out;
}

struct ScriptCase {
  std::string name;
  std::string text;
  std::string expected;
};

const std::vector<ScriptCase> k_script_cases = {
    {"Empty", "", ""},
    {"OnlyCommentsAndBlanks", "# nothing\n\n   \t\n  # indented comment\r\n", ""},
    {"CallsWaitsAndEvents",
     "scan_directory {\"path\": \"/a b\"}\n"
     "  wait  \r\n"
     "cancel_upload\t{\"engagementId\":\"e1\"}\n"
     "wait-event cull-progress\n"
     "wait-event bucket-progress 12",
     R"(call@1:scan_directory {"path": "/a b"} | wait@2 | call@3:cancel_upload {"engagementId":"e1"} | )"
     "event@4:cull-progress*1 | event@5:bucket-progress*12"},
    {"AnyJsonValueIsArguments", "take_unclean_exit_report []", "call@1:take_unclean_exit_report []"},
    {"CallWithoutArguments", "# first\nget_default_staging_root",
     "error: line 2: the call `get_default_staging_root` needs its JSON arguments"},
    {"ArgumentsNotJson", "scan_directory {\"path\":", "error: line 1: the arguments are not JSON: {\"path\":"},
    {"TrailingTextAfterJson", "scan_directory {} {}", "error: line 1: the arguments are not JSON: {} {}"},
    {"WaitWithExtra", "wait 3", "error: line 1: unexpected `3` after `wait`"},
    {"WaitEventWithoutName", "wait-event", "error: line 1: `wait-event` needs an event name"},
    {"UnknownEvent", "wait-event cull_progress", "error: line 1: unknown event `cull_progress`"},
    {"ZeroCount", "wait-event cull-finished 0",
     "error: line 1: the count `0` is not a whole number from 1 to 1000000"},
    {"NegativeCount", "wait-event cull-finished -1",
     "error: line 1: the count `-1` is not a whole number from 1 to 1000000"},
    {"CountWithUnit", "wait-event cull-finished 2x",
     "error: line 1: the count `2x` is not a whole number from 1 to 1000000"},
    {"CountOverTheCap", "wait-event cull-finished 1000001",
     "error: line 1: the count `1000001` is not a whole number from 1 to 1000000"},
    {"TextAfterTheCount", "wait-event cull-finished 2 3", "error: line 1: unexpected `3` after the count"},
};

class ParseScript : public testing::TestWithParam<ScriptCase> {};

// A script without steps gives an empty summary, which stays distinct from a failure because
// errors start with "error: ".
TEST_P(ParseScript, GivesStepsOrTheFirstBadLine) { EXPECT_EQ(summary(GetParam().text), GetParam().expected); }

// Case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ParseScript, testing::ValuesIn(k_script_cases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
