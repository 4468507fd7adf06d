/*
 * Turns script text into steps, refusing a bad line before any of its work is run. `parse_script`
 * cuts the text into lines and hands each to `parse_script_line`, which drops blanks and comments
 * and passes the rest to `parse_step`; `wait_event` reads the operands of that one form. The
 * helpers work on views into the caller's text, and strings are copied when they are stored in a
 * step. Errors travel up as plain messages and get their "line N: " prefix in `parse_script_line`.
 */
#include "tools/script.hpp"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "lib/events.hpp"
#include "tools/call_arguments.hpp"

namespace harness {
namespace {

// The carriage return is included so that scripts with CRLF line ends parse alike.
constexpr std::string_view k_blanks = " \t\r";

// Far above any count a test waits for; a larger one is surely a typo.
constexpr std::uint64_t k_max_event_count = 1'000'000;

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(k_blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(k_blanks);
  return text.substr(first, last - first + 1);
}

// The first word of `text` (trimmed) and the trimmed rest.
std::pair<std::string_view, std::string_view> split_word(std::string_view text) {
  // Expects trimmed text, since a leading blank would give an empty first word. Empty text gives
  // two empty views, which callers read as "operand missing".
  const auto end = text.find_first_of(k_blanks);
  if (end == std::string_view::npos) return {text, {}};
  return {text.substr(0, end), trim(text.substr(end))};
}

base::Result<ScriptStep, std::string> wait_event(std::string_view rest, ScriptStep step) {
  const auto [name, tail] = split_word(rest);
  // `cull-progress 3 x` splits into the name, the count `3` and the extra `x`, which is refused
  // below.
  const auto [count, extra] = split_word(tail);
  if (name.empty()) return base::fail(std::string("`wait-event` needs an event name"));
  if (std::find(lib::k_event_names.begin(), lib::k_event_names.end(), name) == lib::k_event_names.end())
    return base::fail("unknown event `" + std::string(name) + "`");
  if (!extra.empty()) return base::fail("unexpected `" + std::string(extra) + "` after the count");
  step.event = std::string(name);
  // Without a count the step keeps its default of 1.
  if (!count.empty()) {
    // `from_chars` stops at the first character that is not a digit, so `3x` parses as 3;
    // comparing `stop` with the end is what refuses it. A sign or an overflow shows up in `error`.
    const auto [stop, error] = std::from_chars(count.data(), count.data() + count.size(), step.count);
    if (error != std::errc() || stop != count.data() + count.size() || step.count == 0 ||
        step.count > k_max_event_count)
      return base::fail("the count `" + std::string(count) + "` is not a whole number from 1 to " +
                        std::to_string(k_max_event_count));
  }
  return step;
}

base::Result<ScriptStep, std::string> parse_step(std::string_view text, ScriptStep step) {
  const auto [word, rest] = split_word(text);
  if (word == "wait") {
    if (!rest.empty()) return base::fail("unexpected `" + std::string(rest) + "` after `wait`");
    step.kind = ScriptStep::Kind::Wait;
    return step;
  }
  if (word == "wait-event") {
    step.kind = ScriptStep::Kind::WaitEvent;
    return wait_event(rest, std::move(step));
  }
  // Any other first word is taken as a command name and not checked here.
  if (rest.empty()) return base::fail("the call `" + std::string(word) + "` needs its JSON arguments");
  // The runner parses this text again with a call that throws on malformed JSON, so bad arguments
  // have to be refused here.
  if (auto refused = arguments_refused(rest)) return base::fail(std::move(*refused));
  step.command = std::string(word);
  step.args_json = std::string(rest);
  return step;
}

}  // namespace

base::Result<std::optional<ScriptStep>, std::string> parse_script_line(std::string_view text, std::size_t number) {
  const auto line = trim(text);
  if (line.empty() || line.front() == '#') return std::optional<ScriptStep>();
  ScriptStep step;
  step.line = number;
  auto parsed = parse_step(line, std::move(step));
  if (!parsed) return base::fail("line " + std::to_string(number) + ": " + parsed.error());
  return std::optional<ScriptStep>(std::move(parsed).value());
}

base::Result<std::vector<ScriptStep>, std::string> parse_script(std::string_view text) {
  std::vector<ScriptStep> steps;
  for (std::size_t start = 0, number = 1; start < text.size(); ++number) {
    // `find` gives npos, the largest size, when no newline is left, so the minimum ends the last
    // line at the end of the text. A final newline adds no further line: for "a\n" the next start
    // is 2, the text's size.
    const auto end = std::min(text.find('\n', start), text.size());
    auto parsed = parse_script_line(text.substr(start, end - start), number);
    start = end + 1;
    if (!parsed) return base::fail(std::move(parsed).error());
    // Blank and comment lines add no step, yet the loop has counted them, so messages match the
    // file's line numbers.
    if (parsed.value()) steps.push_back(std::move(*parsed.value()));
  }
  return steps;
}

}  // namespace harness
