/*
 * Formats numbers and optional values for log lines, with the optional overloads wrapping the
 * plain forms.
 */
#include "cache/manifest/debug_text.hpp"

#include <charconv>
#include <cmath>

#include "base/utf8.hpp"

namespace cache::manifest {

std::string debug_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  const double magnitude = std::fabs(value);
  // Plain decimals between 1e-4 and 1e16, exponents outside: the range in
  // which a decimal stays short enough to read.
  if (magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
    // Without a precision, to_chars writes the fewest digits that read back to the same double.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    std::string out(buffer, end);
    // 1.0 arrives as "1" and leaves as "1.0", so it can't be mistaken for an integer; -0.0 keeps
    // its sign.
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
  }
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string text(buffer, end);
  // "1.5e-05" and "1e+16" become "1.5e-5" and "1e16".
  const auto e = text.find('e');
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e + 1);
  const bool negative = !exponent.empty() && exponent[0] == '-';
  if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.erase(0, 1);
  // to_chars pads the exponent to two digits, so "07" is cut to "7".
  const auto digit = exponent.find_first_not_of('0');
  exponent = digit == std::string::npos ? "0" : exponent.substr(digit);
  return mantissa + "e" + (negative ? "-" : "") + exponent;
}

// Quoting keeps a stored text None, printed as Some("None"), apart from an absent value.
std::string debug_optional(const std::optional<std::string>& value) {
  return value ? "Some(" + base::debug_quote(*value) + ")" : "None";
}

std::string debug_optional(std::optional<double> value) {
  return value ? "Some(" + debug_float(*value) + ")" : "None";
}

std::string debug_optional(std::optional<std::int64_t> value) {
  return value ? "Some(" + std::to_string(*value) + ")" : "None";
}

}  // namespace cache::manifest
