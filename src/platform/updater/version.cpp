/*
 * Turns version text into three numbers plus pre-release identifiers, and orders two such results.
 * Parsing peels the text from the outside in: prefix letter, build data, pre-release, then the
 * dotted core, giving nullopt as soon as a part does not fit. Comparison sees the parsed fields
 * alone.
 */
#include "platform/updater/version.hpp"

#include <charconv>

namespace platform::updater {
namespace {

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Refuses leading zeros, so "01" fails while "0" passes. A value too large for unsigned long makes
// from_chars report an error and also gives nullopt.
std::optional<unsigned long> number(std::string_view text) {
  if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  unsigned long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The views point into `text`, which must outlive them. Empty pieces are kept, so "1..2" gives
// three parts and empty text gives one.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  constexpr std::size_t k_max_length = 256;
  if (text.size() > k_max_length) return std::nullopt;
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
  // Build data is cut first because it may itself hold a dash: "1.2.3+a-b" must not yield a
  // pre-release "b".
  if (const auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
  std::string_view pre;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    if (pre.empty()) return std::nullopt;
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  Version version;
  const auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  if (!pre.empty())
    for (const auto id : split(pre, '.')) {
      if (id.empty()) return std::nullopt;
      version.pre.emplace_back(id);
    }
  return version;
}

int compare(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const bool an = all_digits(a.pre[i]), bn = all_digits(b.pre[i]);
    if (an && bn) {
      // Digit runs compare by length, then as text, which needs no conversion and cannot overflow:
      // "9" sorts before "10".
      if (a.pre[i].size() != b.pre[i].size()) return a.pre[i].size() < b.pre[i].size() ? -1 : 1;
      if (a.pre[i] != b.pre[i]) return a.pre[i] < b.pre[i] ? -1 : 1;
    } else if (an != bn) {
      return an ? -1 : 1;
    } else if (a.pre[i] != b.pre[i]) {
      return a.pre[i] < b.pre[i] ? -1 : 1;
    }
  }
  // The shared identifiers all match, so the shorter list comes first: "rc" before "rc.1".
  if (a.pre.size() == b.pre.size()) return 0;
  return a.pre.size() < b.pre.size() ? -1 : 1;
}

}  // namespace platform::updater
