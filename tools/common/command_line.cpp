/*
 * Matches arguments to registered options and stores the results through the pointers those
 * options hold. Registration returns the object itself, so calls can be chained before the parse.
 * Targets are written during the walk, so a failure or a help request leaves the earlier ones
 * already changed.
 */
#include "tools/common/command_line.hpp"

#include "base/utf8.hpp"

namespace tools::common {

CommandLine& CommandLine::value(std::string name, std::optional<std::string>& target, ValueRules rules) {
  // Exactly one of the two pointers is set, and the parser tells a flag from a value by that.
  options_.push_back(Option{std::move(name), &target, nullptr, std::move(rules)});
  return *this;
}

CommandLine& CommandLine::flag(std::string name, bool& target) {
  options_.push_back(Option{std::move(name), nullptr, &target, {}});
  return *this;
}

base::Result<Parsed, std::string> CommandLine::parse(const std::vector<std::string>& args) const {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (auto refusal = non_utf8_refusal(arg)) return base::fail(std::move(*refusal));
    if (arg == "-h" || arg == "--help") return Parsed::Help;
    const Option* option = nullptr;
    // The search does not stop at a match, so of two options with the same name the one registered
    // last is used.
    for (const auto& candidate : options_)
      if (candidate.name == arg) option = &candidate;
    if (option == nullptr) return base::fail("unknown argument: " + arg);
    if (option->flag != nullptr) {
      *option->flag = true;
      continue;
    }
    if (i + 1 == args.size()) {
      if (!option->rules.missing_message.empty()) return base::fail(option->rules.missing_message);
      // With `--a 1 --a` the target ends up empty, not 1.
      option->value->reset();
      continue;
    }
    // Stepping past the value means that in `--a --help` the second word is the value of `--a` and
    // no help is shown.
    const std::string& value = args[++i];
    if (auto refusal = non_utf8_refusal(value)) return base::fail(std::move(*refusal));
    if (option->rules.check) {
      if (auto problem = option->rules.check(value)) return base::fail(std::move(*problem));
    }
    *option->value = value;
  }
  return Parsed::Run;
}

std::optional<std::string> non_utf8_refusal(std::string_view argument) {
  if (base::is_valid_utf8(argument)) return std::nullopt;
  return "argument is not valid UTF-8: " + base::utf8_lossy(argument);
}

std::vector<std::string> arguments_of(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace tools::common
