#pragma once
// Settings for test runs only: the headless harness fills them from its
// command line (`--set key=value`) and registers them as managed state before
// the first call. No shipped program creates them, so in the desktop program
// `try_state<TestSettings>()` is null; code that reads a key must behave as
// shipped when the settings or the key are absent. Areas read their own keys
// by name (for instance a service base URL or a switch to a test double).
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace lib {

class TestSettings {
 public:
  /// A key is 1 to 128 bytes: dot-separated words, each of ASCII lower-case
  /// letters, digits, '_' and '-', starting with a letter, e.g.
  /// "service.base_url".
  static bool is_valid_key(std::string_view key);

  /// Stores `value` under `key`, replacing an earlier value; false, and
  /// nothing stored, when the key is not valid. Any valid key is accepted:
  /// the settings do not know which keys their readers will ask for.
  bool set(std::string_view key, std::string value);

  /// The value stored under `key`, or nothing.
  std::optional<std::string> text(std::string_view key) const;

  /// The value under `key` read as T (std::string; bool from "true" or
  /// "false"; std::uint64_t from decimal digits): nothing when the key is
  /// absent, an error text naming the key when its value does not read as T.
  template <class T>
  base::Result<std::optional<T>, std::string> get(std::string_view key) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> values_;
};

template <>
base::Result<std::optional<std::string>, std::string> TestSettings::get<std::string>(std::string_view key) const;
template <>
base::Result<std::optional<bool>, std::string> TestSettings::get<bool>(std::string_view key) const;
template <>
base::Result<std::optional<std::uint64_t>, std::string> TestSettings::get<std::uint64_t>(std::string_view key) const;

}  // namespace lib
