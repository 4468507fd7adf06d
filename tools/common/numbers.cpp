/*
 * Converts between text and doubles, more strictly than the C library on the way in and without
 * exponents on the way out. Reading first checks the text against a small grammar and only then
 * passes it to strtod, so the C library decides the value but not what is acceptable. Writing
 * starts from fmt's shortest round-trip form and, when that holds an exponent, rebuilds the number
 * from its digits and the position of its point.
 */
#include "tools/common/numbers.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

namespace tools::common {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only `text` is folded, and only its ASCII letters, so `lower` must already be in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_decimal_literal(std::string_view s) {
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  // Digits are counted on both sides of the point, so "5." and ".5" pass while "." alone does not.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == exponent_start) return false;
  }
  return i == s.size();
}

}  // namespace

base::Result<double, std::string> parse_f64(std::string_view text) {
  if (text.empty()) return base::fail(std::string(k_empty_float));
  std::string_view body = text;
  if (body.front() == '+' || body.front() == '-') body.remove_prefix(1);
  const bool special = equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity") ||
                       equals_ignoring_case(body, "nan");
  if (!special && !is_decimal_literal(body)) return base::fail(std::string(k_invalid_float));
  // The grammar above admits only forms strtod reads whole and alike in
  // every locale the tools run in (they never change it from "C").
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return base::fail(std::string(k_invalid_float));
  return value;
}

std::string shortest(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string text = fmt::format("{}", value);
  const auto e = text.find('e');
  if (e == std::string::npos) return text;
  // d[.ddd]e±x: move the point instead of printing the exponent.
  std::string sign;
  std::string mantissa = text.substr(0, e);
  if (!mantissa.empty() && mantissa.front() == '-') {
    sign = "-";
    mantissa.erase(0, 1);
  }
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits;
  for (const char c : mantissa)
    if (c != '.') digits.push_back(c);
  const int point = 1 + exponent;  // digits before the point
  // 1e-05 gives point -4: "0.", four zeros and "1" make 0.00001.
  if (point <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  // 1.5e+20 gives the digits "15" and point 21, so 19 zeros follow them.
  if (static_cast<std::size_t>(point) >= digits.size())
    return sign + digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  return sign + digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
}

}  // namespace tools::common
