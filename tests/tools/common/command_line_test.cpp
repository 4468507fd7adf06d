// The command-line rules every corpus tool shares, read left to right.
#include "tools/common/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using tools::common::Parsed;

struct Outcome {
  std::string result;  // "run", "help" or the message
  std::optional<std::string> a, b;
  bool flag = false;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << o.result << " a=" << o.a.value_or("<none>") << " b=" << o.b.value_or("<none>") << " flag=" << o.flag;
}

// Two value options and a switch, as the tools declare them.
Outcome parse(const std::vector<std::string>& args) {
  Outcome o;
  tools::common::CommandLine line;
  line.value("--a", o.a).value("--b", o.b).flag("--flag", o.flag);
  const auto parsed = line.parse(args);
  o.result = !parsed ? parsed.error() : parsed.value() == Parsed::Help ? "help" : "run";
  return o;
}

TEST(ToolCommandLine, FollowsTheSharedRules) {
  struct Case {
    std::vector<std::string> args;
    Outcome expected;
  };
  const std::vector<Case> cases = {
      {{}, {"run", {}, {}, false}},
      {{"--b", "2", "--a", "1", "--flag"}, {"run", "1", "2", true}},
      {{"--a", "1", "--a", "2"}, {"run", "2", {}, false}},
      // A value option at the end is not given at all, and clears an earlier value.
      {{"--a", "1", "--a"}, {"run", {}, {}, false}},
      {{"--a"}, {"run", {}, {}, false}},
      // A value is whatever follows, even an option or the help switch.
      {{"--a", "--help"}, {"run", "--help", {}, false}},
      {{"--a", "--b", "--b", "-h"}, {"run", "--b", "-h", false}},
      {{"--a", ""}, {"run", "", {}, false}},
      // Help as soon as it is reached, whatever came before; nothing after it is read.
      {{"--a", "1", "-h", "--nonsense"}, {"help", "1", {}, false}},
      {{"--help"}, {"help", {}, {}, false}},
      {{"--nonsense", "--help"}, {"unknown argument: --nonsense", {}, {}, false}},
      {{"--a", "1", "-x"}, {"unknown argument: -x", "1", {}, false}},
      {{"--A", "1"}, {"unknown argument: --A", {}, {}, false}},
      {{"--a=1"}, {"unknown argument: --a=1", {}, {}, false}},
      {{"positional"}, {"unknown argument: positional", {}, {}, false}},
      {{"--flag", "1"}, {"unknown argument: 1", {}, {}, true}},
      {{"-help"}, {"unknown argument: -help", {}, {}, false}},
      {{"\xFF"}, {"argument is not valid UTF-8: \uFFFD", {}, {}, false}},
      {{"--a", "x\xC3"}, {"argument is not valid UTF-8: x\uFFFD", {}, {}, false}},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(parse(c.args), c.expected) << shown;
  }
}

TEST(ToolCommandLine, OptionsMayRefuseAMissingOrBadValue) {
  std::optional<std::string> count;
  tools::common::CommandLine line;
  line.value("--count", count,
             {"--count needs a value", [](std::string_view v) -> std::optional<std::string> {
                if (v == "0") return std::string("--count must be positive");
                return std::nullopt;
              }});
  EXPECT_EQ(line.parse({"--count"}).error(), "--count needs a value");
  EXPECT_EQ(line.parse({"--count", "0"}).error(), "--count must be positive");
  ASSERT_TRUE(line.parse({"--count", "3"}));
  EXPECT_EQ(count, "3");
}

}  // namespace
