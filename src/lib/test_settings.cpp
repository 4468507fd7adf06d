/*
 * Keeps settings as text in one mutex-guarded map and interprets them on reading, not on storing.
 * `set` therefore checks only the key, and a malformed value surfaces as an error from the typed
 * `get` that reads it. The `get` specialisations go through `text`, which returns a copy, so
 * parsing runs without the lock.
 */
#include "lib/test_settings.hpp"

#include <charconv>
#include <system_error>

namespace lib {
namespace {

constexpr std::size_t k_max_key_bytes = 128;

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string not_a(std::string_view key, const std::string& value, std::string_view what) {
  return "test setting `" + std::string(key) + "`: `" + value + "` is not " + std::string(what);
}

}  // namespace

bool TestSettings::is_valid_key(std::string_view key) {
  if (key.empty() || key.size() > k_max_key_bytes) return false;
  // True while the next byte must open a word: "a.b2" passes, "a..b" fails at the second dot and
  // "2a" at its first byte.
  bool word_start = true;
  for (const char c : key) {
    if (word_start) {
      if (!is_lower(c)) return false;
      word_start = false;
    } else if (c == '.') {
      word_start = true;
    } else if (!is_lower(c) && !is_digit(c) && c != '_' && c != '-') {
      return false;
    }
  }
  return !word_start;  // a trailing dot leaves an empty word
}

bool TestSettings::set(std::string_view key, std::string value) {
  if (!is_valid_key(key)) return false;
  std::lock_guard lock(mutex_);
  values_.insert_or_assign(std::string(key), std::move(value));
  return true;
}

std::optional<std::string> TestSettings::text(std::string_view key) const {
  std::lock_guard lock(mutex_);
  // The map's transparent comparator lets the view be looked up without building a std::string.
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

template <>
base::Result<std::optional<std::string>, std::string> TestSettings::get<std::string>(std::string_view key) const {
  return text(key);
}

template <>
base::Result<std::optional<bool>, std::string> TestSettings::get<bool>(std::string_view key) const {
  const auto value = text(key);
  if (!value) return std::optional<bool>();
  // The match is exact: "True" and "1" are errors, not booleans.
  if (*value == "true") return std::optional<bool>(true);
  if (*value == "false") return std::optional<bool>(false);
  return base::fail(not_a(key, *value, "true or false"));
}

template <>
base::Result<std::optional<std::uint64_t>, std::string> TestSettings::get<std::uint64_t>(std::string_view key) const {
  const auto value = text(key);
  if (!value) return std::optional<std::uint64_t>();
  std::uint64_t n = 0;
  const char* end = value->data() + value->size();
  // from_chars stops at the first byte that is not a digit; trailing bytes
  // are a refusal here.
  const auto [stop, error] = std::from_chars(value->data(), end, n);
  // An empty value or "-1" gives an error code, as does 18446744073709551616, one above the
  // maximum; "12x" parses as 12 but leaves `stop` before `end`.
  if (error != std::errc() || stop != end)
    return base::fail(not_a(key, *value, "an unsigned 64-bit integer"));
  return std::optional<std::uint64_t>(n);
}

}  // namespace lib
