/*
 * Turns UUID text into 16 bytes and back. parse_uuid removes braces or the URN prefix and leaves
 * the digits to parse_digits, while uuid_refusal runs the same parser, so its message cannot
 * disagree with what is accepted.
 */
#include "base/uuid.hpp"

namespace base {
namespace {

constexpr std::string_view kUrnPrefix = "urn:uuid:";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 32 hex digits, hyphens allowed only at the four places of the 8-4-4-4-12
// form and then required at all four.
std::optional<UuidBytes> parse_digits(std::string_view text) {
  // Length alone picks the form, so a hyphen in 32-character text fails as a bad digit.
  const bool hyphenated = text.size() == 36;
  if (!hyphenated && text.size() != 32) return std::nullopt;
  UuidBytes bytes{};
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int v = hex_value(text[i]);
    if (v < 0) return std::nullopt;
    // The first digit of a pair fills the high half: "a7" gives 0xa0, then 0xa7.
    bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] | (nibble % 2 == 0 ? v << 4 : v));
    ++nibble;
  }
  return bytes;
}

}  // namespace

std::optional<UuidBytes> parse_uuid(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    const auto inner = text.substr(1, 36);
    return parse_digits(inner);
  }
  if (text.starts_with(kUrnPrefix)) {
    const auto rest = text.substr(kUrnPrefix.size());
    // Without this check parse_digits would also accept 32 bare digits after the prefix.
    if (rest.size() != 36) return std::nullopt;
    return parse_digits(rest);
  }
  return parse_digits(text);
}

std::string uuid_refusal(std::string_view text) {
  if (parse_uuid(text)) return {};
  if (text.empty()) return "is empty";
  return "is not a UUID (32 hexadecimal digits, optionally as 8-4-4-4-12 with hyphens, in braces or after \"urn:uuid:\")";
}

std::string format_uuid(const UuidBytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before these bytes land at text offsets 8, 13, 18 and 23, where parse_digits expects
    // them.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

}  // namespace base
