#pragma once
// The one UTF-8 decoder of the core. Well-formed means what the Unicode
// standard means: no overlong forms, no surrogates, nothing above U+10FFFF.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace base {

/// One character read from UTF-8: its scalar value and how many bytes it
/// took. A length of 0 says the bytes there are not a well-formed character.
struct Utf8Char {
  char32_t value = 0;
  std::size_t length = 0;
};

/// The character that starts at byte `at` of `bytes` (`at` < size).
Utf8Char decode_utf8(std::string_view bytes, std::size_t at = 0);

/// The offset of the first byte that does not start a well-formed
/// character, or none when all of `bytes` is well-formed.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes);

/// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

/// `bytes` with every maximal ill-formed subsequence replaced by one U+FFFD,
/// as the Unicode standard recommends: the way text is shown to people.
std::string utf8_lossy(std::string_view bytes);

/// The display text of a path: its bytes, ill-formed UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

/// Text for a debug form: quoted, with '"', '\\' and control characters
/// escaped (the last as \u{hex}).
std::string debug_quote(std::string_view text);

}  // namespace base
