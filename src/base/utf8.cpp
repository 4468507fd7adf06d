#include "base/utf8.hpp"

#include <cstdint>
#include <cstdio>

namespace base {
namespace {

// What a lead byte promises: the sequence length, the bits it carries and
// the range the second byte must fall in (narrowed to rule out overlongs,
// surrogates and values above U+10FFFF). A length of 0 marks a byte that
// cannot lead.
struct Lead {
  std::size_t length;
  char32_t bits = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;
};

Lead lead_of(std::uint8_t b0) {
  if (b0 < 0x80) return {1, b0};
  if (b0 >= 0xC2 && b0 <= 0xDF) return {2, char32_t{b0} & 0x1F};
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    return {3, char32_t{b0} & 0x0F, b0 == 0xE0 ? std::uint8_t{0xA0} : std::uint8_t{0x80},
            b0 == 0xED ? std::uint8_t{0x9F} : std::uint8_t{0xBF}};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    return {4, char32_t{b0} & 0x07, b0 == 0xF0 ? std::uint8_t{0x90} : std::uint8_t{0x80},
            b0 == 0xF4 ? std::uint8_t{0x8F} : std::uint8_t{0xBF}};
  }
  return {0};
}

// How many bytes at `at` continue the sequence its lead byte starts (the
// lead included), stopping at the first byte out of range; `value` collects
// their bits.
std::size_t matched_prefix(std::string_view s, std::size_t at, const Lead& lead, char32_t& value) {
  value = lead.bits;
  std::size_t k = 1;
  for (; k < lead.length && at + k < s.size(); ++k) {
    const auto b = static_cast<std::uint8_t>(s[at + k]);
    if (k == 1 ? (b < lead.lo || b > lead.hi) : (b < 0x80 || b > 0xBF)) break;
    value = value << 6 | (b & 0x3F);
  }
  return k;
}

// Length of the maximal prefix of an ill-formed sequence at `at` that could
// begin a well-formed one; it is replaced by one U+FFFD.
std::size_t ill_formed_length(std::string_view s, std::size_t at) {
  const Lead lead = lead_of(static_cast<std::uint8_t>(s[at]));
  if (lead.length == 0) return 1;
  char32_t ignored = 0;
  return matched_prefix(s, at, lead, ignored);
}

}  // namespace

Utf8Char decode_utf8(std::string_view bytes, std::size_t at) {
  const Lead lead = lead_of(static_cast<std::uint8_t>(bytes[at]));
  if (lead.length <= 1) return {lead.bits, lead.length};
  char32_t value = 0;
  if (matched_prefix(bytes, at, lead, value) != lead.length) return {};
  return {value, lead.length};
}

std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
  // Most text is ASCII: one pass the compiler can vectorise clears it.
  unsigned char high = 0;
  for (const char c : bytes) high |= static_cast<unsigned char>(c);
  if (high < 0x80) return std::nullopt;
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = decode_utf8(bytes, i).length;
    if (length == 0) return i;
    i += length;
  }
  return std::nullopt;
}

bool is_valid_utf8(std::string_view bytes) { return !first_invalid_utf8(bytes); }

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto bad = first_invalid_utf8(bytes);
    if (!bad) {
      out.append(bytes);
      break;
    }
    out.append(bytes.substr(0, *bad));
    out.append("\xEF\xBF\xBD");
    bytes.remove_prefix(*bad + ill_formed_length(bytes, *bad));
  }
  return out;
}

std::string display_path(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace base
