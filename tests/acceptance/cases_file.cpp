/*
 * Parses acceptance cases from text and compares JSON answers with what they expect. The text is
 * first cut into directives, with indented lines joined to the one above, and a single pass then
 * builds the cases and stops at the first mistake with its line number. Separately, placeholders
 * are replaced by walking the parsed JSON rather than its raw text, so a value with quotes or
 * backslashes is escaped again on output. Matching also walks parsed values, with wildcards
 * honoured in expected strings.
 */
#include "acceptance/cases_file.hpp"

#include <nlohmann/json.hpp>
#include <set>
#include <utility>

namespace acceptance {
namespace {

// The carriage return is included so that files with CRLF line ends parse the same; newlines are
// already split off when a line is trimmed.
constexpr std::string_view k_blanks = " \t\r";

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(k_blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(k_blanks) - first + 1);
}

// Cuts at the first blank and trims the remainder: "call  get {}" gives "call" and "get {}". A
// lone word leaves the second part empty.
std::pair<std::string_view, std::string_view> split_word(std::string_view text) {
  const auto end = text.find_first_of(k_blanks);
  if (end == std::string_view::npos) return {text, {}};
  return {text.substr(0, end), trim(text.substr(end))};
}

bool is_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

// With exceptions turned off, the parser reports bad text, empty text included, as a discarded
// value.
bool is_json(std::string_view text) { return !nlohmann::json::parse(text, nullptr, false).is_discarded(); }

// One directive with its continuation lines joined.
struct Directive {
  std::size_t line = 0;
  std::string word;
  std::string rest;
};

// Blank lines and lines starting with '#' are dropped, even between continuation lines, but still
// counted, so a directive carries the number of its own first line in the file.
std::vector<Directive> directives(std::string_view text) {
  std::vector<Directive> out;
  for (std::size_t start = 0, number = 1; start < text.size(); ++number) {
    // A last line without a newline ends at the end of the text; `start` then lands past it and
    // the loop stops.
    const auto end = std::min(text.find('\n', start), text.size());
    const auto raw = text.substr(start, end - start);
    start = end + 1;
    const auto line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    // Indentation is tested on the raw line, since `line` has lost it. "result [1," followed by an
    // indented "2]" gives the rest "[1,\n2]". An indented line with no directive before it is read
    // as a directive itself.
    if ((raw.front() == ' ' || raw.front() == '\t') && !out.empty()) {
      out.back().rest += "\n" + std::string(line);
      continue;
    }
    const auto [word, rest] = split_word(line);
    out.push_back({number, std::string(word), std::string(rest)});
  }
  return out;
}

base::Failure<std::string> at(std::size_t line, std::string message) {
  return base::fail("line " + std::to_string(line) + ": " + std::move(message));
}

// The search goes on after the inserted value, so a value containing its own key is not expanded
// again: "a" with a mapped to "aa" becomes "aa" and stops. Keys are applied in sorted order, and a
// later key also replaces matches inside values put in earlier.
void replace_all(std::string& text, const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values) {
    for (auto pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + value.size()))
      text.replace(pos, key.size(), value);
  }
}

// Rebuilds the value recursively; the ordered type keeps object members in their written order.
// Numbers, booleans and null come back unchanged.
nlohmann::ordered_json substituted(const nlohmann::ordered_json& value, const std::map<std::string, std::string>& values) {
  if (value.is_string()) {
    auto text = value.get<std::string>();
    replace_all(text, values);
    return text;
  }
  if (value.is_array()) {
    auto out = nlohmann::ordered_json::array();
    for (const auto& item : value) out.push_back(substituted(item, values));
    return out;
  }
  if (value.is_object()) {
    auto out = nlohmann::ordered_json::object();
    for (const auto& [key, item] : value.items()) {
      auto new_key = key;
      replace_all(new_key, values);
      out[new_key] = substituted(item, values);
    }
    return out;
  }
  return value;
}

// Both characters are needed; a lone '*' or '$' in an expected string is matched literally.
constexpr std::string_view k_wildcard = "$*";

// `text` against `pattern`, whose wildcards match any run of characters: the
// texts between them must appear in order, the first at the start and the
// last at the end.
bool glob_matches(std::string_view pattern, std::string_view text) {
  auto star = pattern.find(k_wildcard);
  if (star == std::string_view::npos) return pattern == text;
  if (!text.starts_with(pattern.substr(0, star))) return false;
  std::size_t pos = star;  // where the rest of `text` starts
  pattern.remove_prefix(star + k_wildcard.size());
  while ((star = pattern.find(k_wildcard)) != std::string_view::npos) {
    // Taking the earliest match is enough, because it leaves the most text for the pieces that
    // follow.
    const auto found = text.find(pattern.substr(0, star), pos);
    if (found == std::string_view::npos) return false;
    pos = found + star;
    pattern.remove_prefix(star + k_wildcard.size());
  }
  // The length check keeps the tail from reusing text already matched: "ab$*bc" against "abc"
  // leaves one character for "bc" and fails, although "abc" does end in "bc".
  return text.size() - pos >= pattern.size() && text.ends_with(pattern);
}

bool value_matches(const nlohmann::json& want, const nlohmann::json& got) {
  if (want.is_string() && got.is_string()) return glob_matches(want.get_ref<const std::string&>(), got.get_ref<const std::string&>());
  if (want.is_array() && got.is_array()) {
    if (want.size() != got.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i)
      if (!value_matches(want[i], got[i])) return false;
    return true;
  }
  if (want.is_object() && got.is_object()) {
    // With equal sizes and every wanted key found below, the answer can have no extra members.
    // Keys are looked up exactly, without wildcards.
    if (want.size() != got.size()) return false;
    for (const auto& [key, item] : want.items()) {
      const auto it = got.find(key);
      if (it == got.end() || !value_matches(item, *it)) return false;
    }
    return true;
  }
  return want == got;
}

}  // namespace

base::Result<std::vector<AcceptanceCase>, std::string> parse_cases(std::string_view text) {
  std::vector<AcceptanceCase> cases;
  std::set<std::string, std::less<>> names;
  // Set by `call` and cleared by `result` or `error`. It is tested at the next call, the next case
  // and the end of the text, so each call gets exactly one expectation.
  bool awaiting_expectation = false;
  for (auto& d : directives(text)) {
    if (d.word == "case") {
      if (awaiting_expectation) return at(d.line, "the call above has no `result` or `error`");
      if (!is_name(d.rest)) return at(d.line, "a case is named with letters, digits and '_', not `" + d.rest + "`");
      if (!names.insert(d.rest).second) return at(d.line, "a second case named " + d.rest);
      cases.push_back({d.rest, d.line, {}, false, {}});
      continue;
    }
    if (cases.empty()) return at(d.line, "`" + d.word + "` before the first `case`");
    auto& current = cases.back();
    if (d.word == "fixture") {
      if (!current.calls.empty() || !current.fixture.empty())
        return at(d.line, "one `fixture` per case, before its first call");
      if (d.rest.empty() || d.rest.find_first_of(k_blanks) != std::string::npos)
        return at(d.line, "`fixture` takes one name");
      current.fixture = d.rest;
    } else if (d.word == "service") {
      if (!current.calls.empty() || current.service) return at(d.line, "one `service` per case, before its first call");
      if (!d.rest.empty()) return at(d.line, "`service` takes nothing");
      current.service = true;
    } else if (d.word == "call") {
      if (awaiting_expectation) return at(d.line, "the call above has no `result` or `error`");
      auto [command, args] = split_word(d.rest);
      if (command.empty() || args.empty()) return at(d.line, "`call` takes a command and its JSON arguments");
      if (!is_json(args)) return at(d.line, "the arguments are not JSON: " + std::string(args));
      current.calls.push_back({d.line, std::string(command), std::string(args), {}, false});
      awaiting_expectation = true;
    } else if (d.word == "result" || d.word == "error") {
      if (!awaiting_expectation) return at(d.line, "`" + d.word + "` without a call before it");
      if (!is_json(d.rest)) return at(d.line, "the expected " + d.word + " is not JSON: " + d.rest);
      current.calls.back().expected_json = d.rest;
      current.calls.back().rejected = d.word == "error";
      awaiting_expectation = false;
    } else {
      return at(d.line, "unknown directive `" + d.word + "`");
    }
  }
  if (awaiting_expectation) return base::fail(std::string("the last call has no `result` or `error`"));
  // A case is complete only when the next one starts or the text ends, so empty cases are looked
  // for here and reported at their own `case` line.
  for (const auto& c : cases)
    if (c.calls.empty()) return at(c.line, "case " + c.name + " makes no call");
  return cases;
}

// This parse keeps exceptions on, so text that is not JSON throws instead of returning.
std::string substitute(std::string_view json_text, const std::map<std::string, std::string>& values) {
  return substituted(nlohmann::ordered_json::parse(json_text), values).dump();
}

// If either side fails to parse the answer is false, even when both texts are identical.
bool matches(std::string_view expected, std::string_view actual) {
  const auto want = nlohmann::json::parse(expected, nullptr, false);
  const auto got = nlohmann::json::parse(actual, nullptr, false);
  return !want.is_discarded() && !got.is_discarded() && value_matches(want, got);
}

}  // namespace acceptance
