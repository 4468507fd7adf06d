#include "base/json_string.hpp"

#include <array>
#include <cstring>

#include "base/utf8.hpp"

namespace base {
namespace {

constexpr char k_hex[] = "0123456789abcdef";

// The letter after the backslash of each escaped byte.
constexpr auto k_escape = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['"'] = '"';
  table['\\'] = '\\';
  table['\b'] = 'b';
  table['\f'] = 'f';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  return table;
}();

char* write_escaped(char* out, std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const char escape = k_escape[c];
    if (escape == 0) {
      *out++ = ch;
      continue;
    }
    *out++ = '\\';
    *out++ = escape;
    if (escape == 'u') {
      *out++ = '0';
      *out++ = '0';
      *out++ = k_hex[c >> 4];
      *out++ = k_hex[c & 0xF];
    }
  }
  return out;
}

}  // namespace

char* write_json_string(char* out, std::string_view text) {
  // Record writers render tens of megabytes of short texts, most of them
  // plain ASCII: one pass tells what the text needs (compares rather than a
  // table, so that it vectorises), and a plain one is then a single copy.
  unsigned char needs_escape = 0, high = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    needs_escape |= static_cast<unsigned char>((c < 0x20) | (c == '"') | (c == '\\'));
    high |= c;
  }
  if (high >= 0x80 && !is_valid_utf8(text)) return nullptr;
  *out++ = '"';
  if (needs_escape != 0) {
    out = write_escaped(out, text);
  } else {
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    out += text.size();
  }
  *out++ = '"';
  return out;
}

void append_json_string(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.resize(start + json_string_capacity(text.size()));
  char* end = write_json_string(out.data() + start, text);
  if (end == nullptr) {
    const std::string repaired = utf8_lossy(text);  // rare: the text came from a file name or a file
    out.resize(start + json_string_capacity(repaired.size()));
    end = write_json_string(out.data() + start, repaired);
  }
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

}  // namespace base
