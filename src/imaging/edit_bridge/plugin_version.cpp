/*
 * Finds the plug-in's version in Lua source by searching the text, and formats a version for
 * display. parse_info_lua_version locates the table and cuts out its body, then read_field looks
 * up each number in that body alone. Both searches step over white space with the same helper and
 * move on to the next occurrence when the expected character does not follow.
 */
#include "imaging/edit_bridge/plugin_version.hpp"

#include <limits>

#include "base/utf8.hpp"

namespace imaging::edit_bridge {
namespace {

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Stops at the end of the text or at bytes that do not decode, so the result may equal the text's
// size and callers test it before indexing.
std::size_t skip_white_space(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    const auto c = base::decode_utf8(text, at);
    if (c.length == 0 || !is_white_space(c.value)) break;
    at += c.length;
  }
  return at;
}

// The value of the digit run at `at`, or none for an empty run or one above
// the 32-bit range (however long it is).
std::optional<std::uint32_t> digit_run(std::string_view text, std::size_t at) {
  std::uint64_t value = 0;
  std::size_t digits = 0;
  bool too_large = false;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
    // Later digits are still consumed but no longer added, so the 64-bit value cannot overflow: it
    // is at most 4,294,967,295 before each multiplication. "007" gives 7 and "4294967296" gives
    // none.
    if (too_large) continue;
    value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
    too_large = value > std::numeric_limits<std::uint32_t>::max();
  }
  if (digits == 0 || too_large) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string version_text(const PluginVersion& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
         std::to_string(version.revision);
}

std::optional<std::uint32_t> read_field(std::string_view table, std::string_view name) {
  if (name.empty()) return std::nullopt;
  // In "minor_x = 2, minor = 3" the first "minor" is followed by "_" and passed over, so the field
  // reads 3.
  for (auto found = table.find(name); found != std::string_view::npos; found = table.find(name, found + 1)) {
    auto at = skip_white_space(table, found + name.size());
    if (at >= table.size() || table[at] != '=') continue;
    at = skip_white_space(table, at + 1);
    if (const auto value = digit_run(table, at)) return value;
  }
  return std::nullopt;
}

std::optional<PluginVersion> parse_info_lua_version(std::string_view text) {
  constexpr std::string_view k_name = "VERSION";
  for (auto found = text.find(k_name); found != std::string_view::npos; found = text.find(k_name, found + 1)) {
    auto at = skip_white_space(text, found + k_name.size());
    if (at >= text.size() || text[at] != '=') continue;
    at = skip_white_space(text, at + 1);
    if (at >= text.size() || text[at] != '{') continue;
    const auto body_start = at + 1;
    // Without a closing brace the body runs to the end of the text.
    const auto close = text.find('}', body_start);
    const auto table = text.substr(body_start, close == std::string_view::npos ? std::string_view::npos
                                                                                : close - body_start);
    const auto major = read_field(table, "major");
    const auto minor = read_field(table, "minor");
    const auto revision = read_field(table, "revision");
    // The first table decides, complete or not.
    if (!major || !minor || !revision) return std::nullopt;
    return PluginVersion{*major, *minor, *revision};
  }
  return std::nullopt;
}

}  // namespace imaging::edit_bridge
