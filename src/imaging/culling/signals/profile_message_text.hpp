#pragma once
// How numbers and names appear in profile validation messages.
#include <string>
#include <string_view>

namespace imaging::culling::signals {

/// The shortest decimal that reads back as the same double, without
/// exponent ("1", "0.3", "-0"), and "NaN", "inf", "-inf".
std::string double_text(double value);

/// `text` in double quotes, with '"' and '\' escaped by a backslash and
/// control characters written as escapes ("\n", "\u{1b}").
std::string quoted_name(std::string_view text);

}  // namespace imaging::culling::signals
