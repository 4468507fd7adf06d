/*
 * Converts between raw bytes and the text forms used in URLs, form bodies and tokens. The
 * functions share no state; parse_query_params and form_body build on the percent functions. Only
 * the base64url decoder can fail, as it insists on the one canonical spelling of its bytes, while
 * percent decoding always gives some text.
 */
#include "integrations/google_calendar/oauth_codec.hpp"

#include "base/utf8.hpp"

namespace integrations::google_calendar {
namespace {

constexpr std::string_view k_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The inverse of k_alphabet: the two must change together.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // The exact unpadded length: 32 bytes give 130 / 3 = 43 characters.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (const int shift : {18, 12, 6, 0}) out += k_alphabet[(n >> shift) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One byte left over fills two symbols, the low four bits of the second being 0: 0xFF gives
  // "_w".
  if (rest == 1) {
    const std::uint32_t n = bytes[i] << 16;
    out += k_alphabet[(n >> 18) & 63];
    out += k_alphabet[(n >> 12) & 63];
  } else if (rest == 2) {
    const std::uint32_t n = bytes[i] << 16 | bytes[i + 1] << 8;
    for (const int shift : {18, 12, 6}) out += k_alphabet[(n >> shift) & 63];
  }
  return out;
}

base::Result<std::string, std::string> base64url_decode(std::string_view text) {
  // One symbol beyond a group of four carries 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return base::fail(std::string("invalid base64url length"));
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const int value = sextet(text[at]);
    if (value < 0) return base::fail("invalid base64url symbol at offset " + std::to_string(at));
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    // "_w" holds 63 and 48, 12 bits in all: 0xFF comes out and four 0 bits remain. "_x" would
    // leave a 1 there and fail after the loop.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  // The bits left over pad the last symbol; a canonical encoding leaves them 0.
  if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) return base::fail(std::string("invalid base64url trailing bits"));
  return out;
}

std::string percent_encode(std::string_view text) {
  static constexpr std::string_view k_hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte)) {
      out += c;
    } else {
      out += '%';
      out += k_hex[byte >> 4];
      out += k_hex[byte & 15];
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The bound keeps both digits inside the text, so a final "%4" is copied as it stands.
    if (c == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high << 4 | low);
        i += 2;
        continue;
      }
    }
    bytes += c == '+' ? ' ' : c;
  }
  // Read as UTF-8 only once all bytes are there, since one character can span several escapes, as
  // in "%C3%A9".
  return base::utf8_lossy(bytes);
}

std::map<std::string, std::string> parse_query_params(std::string_view query) {
  std::map<std::string, std::string> params;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    const auto eq = piece.find('=');
    // Decoded after the split, so "%26" or "%3D" inside a value does not act as a separator.
    // "a=1&&a=2&b" gives a = "2" and b = "".
    auto key = percent_decode(piece.substr(0, eq));
    auto value = eq == std::string_view::npos ? std::string() : percent_decode(piece.substr(eq + 1));
    params.insert_or_assign(std::move(key), std::move(value));
  }
  return params;
}

std::string form_body(const std::vector<std::pair<std::string_view, std::string_view>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    // Each field adds at least its "=", so an empty body means the first field even if names are
    // empty.
    if (!body.empty()) body += '&';
    body += percent_encode(name);
    body += '=';
    body += percent_encode(value);
  }
  return body;
}

}  // namespace integrations::google_calendar
