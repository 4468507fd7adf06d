#pragma once
// Control characters written out as escapes, the way a JSON string writes
// them, so that text from outside stays on one line and carries no terminal
// sequences.
#include <string>
#include <string_view>

namespace base {

/// `text` with "\n", "\r" and "\t" written as such and every other C0 byte
/// and DEL as "\u00XX"; all other bytes are kept.
std::string escape_controls(std::string_view text);

}  // namespace base
