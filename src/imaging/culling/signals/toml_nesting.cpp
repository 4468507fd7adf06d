#include "imaging/culling/signals/toml_nesting.hpp"

#include <algorithm>
#include <vector>

namespace imaging::culling::signals {
namespace {

// Where the scan is within a line: reading a key (at the start of a line or
// inside an inline table), a table header, a value, or the rest of a header
// line.
enum class Mode { Key, Header, Value, RestOfLine };

// An array or inline table a value opened, and the depth it sits at.
struct Container {
  bool inline_table = false;
  std::size_t depth = 0;
};

// The index just past the string that starts at `i`. A one-line string ends
// at its closing quote or before the end of its line (an unterminated one is
// the parser's to refuse); a multi-line one ends at its closing triple quote
// or at the end of the text.
std::size_t skip_string(std::string_view text, std::size_t i) {
  const char quote = text[i];
  const bool escapes = quote == '"';
  const std::string_view triple = quote == '"' ? std::string_view("\"\"\"") : std::string_view("'''");
  if (text.substr(i, 3) == triple) {
    for (std::size_t j = i + 3; j < text.size(); ++j) {
      if (escapes && text[j] == '\\') {
        ++j;
        continue;
      }
      if (text.substr(j, 3) == triple) return j + 3;
    }
    return text.size();
  }
  for (std::size_t j = i + 1; j < text.size(); ++j) {
    if (text[j] == '\n') return j;
    if (escapes && text[j] == '\\') {
      if (j + 1 < text.size() && text[j + 1] != '\n') ++j;
      continue;
    }
    if (text[j] == quote) return j + 1;
  }
  return text.size();
}

}  // namespace

std::size_t toml_nesting_depth(std::string_view text, std::size_t stop_above) {
  // Every container sits deeper than the one holding it, so this list never
  // holds more than `stop_above` + 1 entries before the scan stops.
  std::vector<Container> open;
  Mode mode = Mode::Key;
  std::size_t header_depth = 0;  // of the last table header
  std::size_t dots = 0;          // in the key or header being read
  bool array_header = false;
  std::size_t value_depth = 0;  // where the next value of the line sits
  std::size_t deepest = 0;

  const auto reach = [&](std::size_t depth) {
    deepest = std::max(deepest, depth);
    return deepest > stop_above;
  };
  // Keys of a line count from its table, keys of an inline table from it.
  const auto key_base = [&] { return open.empty() ? header_depth : open.back().depth; };
  const auto close = [&] {
    if (open.empty()) return;
    value_depth = open.back().depth;
    open.pop_back();
    mode = Mode::Value;
  };

  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      i = skip_string(text, i);
      continue;
    }
    ++i;
    if (c == '\n' && open.empty()) {
      mode = Mode::Key;
      dots = 0;
      continue;
    }
    switch (mode) {
      case Mode::Key:
        if (c == '.') {
          ++dots;
          if (reach(key_base() + dots + 1)) return deepest;
        } else if (c == '=') {
          value_depth = key_base() + dots + 1;
          dots = 0;
          mode = Mode::Value;
          if (reach(value_depth)) return deepest;
        } else if (c == '[' && open.empty()) {
          array_header = i < text.size() && text[i] == '[';
          if (array_header) ++i;
          dots = 0;
          mode = Mode::Header;
        } else if (c == '}' || c == ']') {
          close();
        }
        break;
      case Mode::Header:
        if (c == '.') {
          ++dots;
          if (reach(2 * (dots + 1))) return deepest;
        } else if (c == ']') {
          header_depth = 2 * (dots + 1) + (array_header ? 1 : 0);
          dots = 0;
          mode = Mode::RestOfLine;
          if (reach(header_depth)) return deepest;
        }
        break;
      case Mode::Value:
        if (c == '[' || c == '{') {
          open.push_back(Container{c == '{', value_depth});
          value_depth += 1;
          dots = 0;
          if (c == '{') mode = Mode::Key;
          if (reach(value_depth)) return deepest;
        } else if (c == ']' || c == '}') {
          close();
        } else if (c == ',' && !open.empty()) {
          if (open.back().inline_table) {
            dots = 0;
            mode = Mode::Key;
          } else {
            value_depth = open.back().depth + 1;
          }
        }
        break;
      case Mode::RestOfLine:
        break;
    }
  }
  return deepest;
}

}  // namespace imaging::culling::signals
