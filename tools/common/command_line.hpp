#pragma once
// The command-line rules every corpus tool follows, read left to right:
// options in any order; a value-taking option consumes the next argument
// whatever it looks like; a repeated option keeps its last value; "-h" or
// "--help" asks for the usage text as soon as it is reached; any other
// argument fails with "unknown argument: {}". A value-taking option that is
// the last argument counts as not given (an earlier value is cleared),
// unless the option says a missing value is a failure. Arguments that are
// not valid UTF-8 are refused when reached.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tools::common {

/// What a successful parse asks the tool to do.
enum class Parsed : unsigned char { Run, Help };

/// Per-option exceptions to the shared rules.
struct ValueRules {
  /// Not empty: a missing value stops the parse at once with this message.
  std::string missing_message;
  /// Checks the value when it is read; a message stops the parse at once.
  std::function<std::optional<std::string>(std::string_view value)> check;
};

class CommandLine {
 public:
  /// Registers `--name value`; `target` must outlive `parse`.
  CommandLine& value(std::string name, std::optional<std::string>& target, ValueRules rules = {});
  /// Registers a switch without value; `target` must outlive `parse`.
  CommandLine& flag(std::string name, bool& target);

  /// Reads `args` (the arguments after the program name) into the targets.
  base::Result<Parsed, std::string> parse(const std::vector<std::string>& args) const;

 private:
  struct Option {
    std::string name;
    std::optional<std::string>* value = nullptr;  // null for a flag
    bool* flag = nullptr;
    ValueRules rules;
  };
  std::vector<Option> options_;
};

/// The refusal of an argument that is not UTF-8 text (shown with U+FFFD in
/// place of the bad bytes), or none when it is.
std::optional<std::string> non_utf8_refusal(std::string_view argument);

/// The program's arguments after its name, as bytes.
std::vector<std::string> arguments_of(int argc, char** argv);

}  // namespace tools::common
