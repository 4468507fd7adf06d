#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace base {

/// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or values
/// above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

/// `bytes` with every ill-formed sequence replaced by U+FFFD, the way a path is
/// shown to people.
std::string utf8_lossy(std::string_view bytes);

/// The display text of a path: its bytes, ill-formed UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

/// Text for a JSON-like debug form: quoted, with '"', '\\' and control
/// characters escaped.
std::string debug_quote(std::string_view text);

}  // namespace base
