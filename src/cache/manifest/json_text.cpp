#include "cache/manifest/json_text.hpp"

#include <cstdlib>
#include <new>

#include "cache/sqlite/statement.hpp"

namespace cache::manifest {

namespace {

constexpr char k_hex[] = "0123456789abcdef";

// 0: written as is; 1: needs an escape; 2: part of a multi-byte sequence.
constexpr auto k_class = [] {
  struct Table {
    unsigned char v[256];
  } t{};
  for (int c = 0; c < 256; ++c) t.v[c] = c < 0x20 || c == '"' || c == '\\' ? 1 : c >= 0x80 ? 2 : 0;
  return t;
}();

}  // namespace

JsonText::~JsonText() { std::free(data_); }

void JsonText::grow(std::size_t n) {
  std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_ * 2;
  if (capacity - size_ < n) capacity = size_ + n;
  auto* data = static_cast<char*>(std::realloc(data_, capacity));
  if (data == nullptr) throw std::bad_alloc();
  data_ = data;
  capacity_ = capacity;
}

std::optional<std::size_t> write_json_string(JsonText& out, std::string_view text, bool strict) {
  unsigned seen = 0;
  for (const char c : text) seen |= k_class.v[static_cast<unsigned char>(c)];
  if ((seen & 2) != 0) {
    if (const auto bad = sqlite::first_invalid_utf8(text)) {
      if (strict) return bad;
      std::string repaired;  // rare: replace each ill-formed sequence
      std::string_view rest = text;
      while (!rest.empty()) {
        const auto at = sqlite::first_invalid_utf8(rest);
        if (!at) {
          repaired.append(rest);
          break;
        }
        repaired.append(rest.substr(0, *at));
        repaired.append("\xEF\xBF\xBD");
        rest.remove_prefix(*at + 1);
      }
      return write_json_string(out, repaired, false);
    }
  }
  if ((seen & 1) == 0) {
    char* p = out.reserve(text.size() + 2);
    *p++ = '"';
    std::memcpy(p, text.data(), text.size());
    p += text.size();
    *p++ = '"';
    out.commit(p);
    return std::nullopt;
  }
  char* p = out.reserve(text.size() * 6 + 2);  // \u00XX is the longest form
  *p++ = '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (k_class.v[c] != 1) {
      *p++ = ch;
      continue;
    }
    *p++ = '\\';
    switch (c) {
      case '"': *p++ = '"'; break;
      case '\\': *p++ = '\\'; break;
      case '\b': *p++ = 'b'; break;
      case '\f': *p++ = 'f'; break;
      case '\n': *p++ = 'n'; break;
      case '\r': *p++ = 'r'; break;
      case '\t': *p++ = 't'; break;
      default:
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = k_hex[c >> 4];
        *p++ = k_hex[c & 0xF];
    }
  }
  *p++ = '"';
  out.commit(p);
  return std::nullopt;
}

}  // namespace cache::manifest
