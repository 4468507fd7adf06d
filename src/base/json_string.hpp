#pragma once
// The one writer of JSON strings. Escapes exactly what JSON requires and no
// more: '"', '\\' and the control characters below U+0020 (\b \f \n \r \t,
// the others as \u00xx in lower-case hexadecimal); every other byte,
// U+007F and all of non-ASCII included, is written as it is.
#include <cstddef>
#include <string>
#include <string_view>

namespace base {

/// The most bytes `write_json_string` writes for a text of `size` bytes.
constexpr std::size_t json_string_capacity(std::size_t size) { return size * 6 + 2; }

/// Writes `text` as a quoted JSON string at `out`, which must have room for
/// `json_string_capacity(text.size())` bytes, and returns one past the last
/// byte written; writes nothing and returns null when `text` is not
/// well-formed UTF-8. For writers that render large documents into a buffer
/// of their own.
char* write_json_string(char* out, std::string_view text);

/// Appends `text` as a JSON string; ill-formed UTF-8 is written as U+FFFD,
/// one for each maximal ill-formed subsequence.
void append_json_string(std::string& out, std::string_view text);

/// `text` as a JSON string, ill-formed UTF-8 written as U+FFFD.
std::string json_string(std::string_view text);

}  // namespace base
