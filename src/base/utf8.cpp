#include "base/utf8.hpp"

#include <cstdint>
#include <cstdio>

namespace base {
namespace {

// What a lead byte promises: the sequence length and the range the second
// byte must fall in (narrowed to rule out overlongs, surrogates and values
// above U+10FFFF). A length of 0 marks a byte that cannot lead.
struct Lead {
  std::size_t length;
  std::uint8_t lo = 0x80, hi = 0xBF;
};

Lead lead_of(std::uint8_t b0) {
  if (b0 < 0x80) return {1};
  if (b0 >= 0xC2 && b0 <= 0xDF) return {2};
  if (b0 >= 0xE0 && b0 <= 0xEF) return {3, b0 == 0xE0 ? std::uint8_t{0xA0} : std::uint8_t{0x80},
                                         b0 == 0xED ? std::uint8_t{0x9F} : std::uint8_t{0xBF}};
  if (b0 >= 0xF0 && b0 <= 0xF4) return {4, b0 == 0xF0 ? std::uint8_t{0x90} : std::uint8_t{0x80},
                                         b0 == 0xF4 ? std::uint8_t{0x8F} : std::uint8_t{0xBF}};
  return {0};
}

// How many bytes at `i` continue the sequence its lead byte starts (the lead
// included), stopping at the first byte out of range.
std::size_t matched_prefix(std::string_view s, std::size_t i, const Lead& lead) {
  std::size_t k = 1;
  for (; k < lead.length && i + k < s.size(); ++k) {
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    if (k == 1 ? (b < lead.lo || b > lead.hi) : (b < 0x80 || b > 0xBF)) break;
  }
  return k;
}

// Length of the well-formed sequence starting at `i`, or 0 when it is not.
std::size_t valid_sequence_length(std::string_view s, std::size_t i) {
  const Lead lead = lead_of(static_cast<std::uint8_t>(s[i]));
  if (lead.length <= 1) return lead.length;
  return matched_prefix(s, i, lead) == lead.length ? lead.length : 0;
}

// Length of the maximal prefix of an ill-formed sequence at `i` that could
// begin a valid one; it is replaced by one U+FFFD, as the Unicode standard
// recommends.
std::size_t ill_formed_length(std::string_view s, std::size_t i) {
  const Lead lead = lead_of(static_cast<std::uint8_t>(s[i]));
  if (lead.length == 0) return 1;
  return matched_prefix(s, i, lead);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto n = valid_sequence_length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto n = valid_sequence_length(bytes, i);
    if (n != 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += ill_formed_length(bytes, i);
    }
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
