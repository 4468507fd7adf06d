/*
 * Offers the text primitives of the corpus readers. Lines and trimmed pieces are views into the
 * caller's buffer, which must outlive them, while a file read returns its own string. The two
 * integer parsers share one digit loop and differ in the limit they pass and the width they narrow
 * to.
 */
#include "corpus/corpus_text.hpp"

#include "base/file_bytes.hpp"
#include "base/utf8.hpp"

namespace corpus::text {
namespace {

// A manifest or groups file of a corpus is text of a few megabytes at most.
constexpr std::size_t k_max_text_file_bytes = 256 * 1024 * 1024;

base::Result<std::uint64_t, std::string> parse_unsigned(std::string_view text, std::uint64_t limit) {
  if (text.empty()) return base::fail(std::string(k_empty_integer));
  // Just one sign is taken off: the second plus of "++5" fails as an invalid digit.
  if (text.front() == '+') text.remove_prefix(1);
  // A lone sign has no digits: an invalid digit, not an empty string.
  if (text.empty()) return base::fail(std::string(k_invalid_digit));
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return base::fail(std::string(k_invalid_digit));
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps the value within the limit before the next multiplication,
    // so the 64-bit sum cannot wrap for the limits used here. With limit 255, "256" passes 2 and
    // 25 and is refused at 256.
    if (value > limit) return base::fail(std::string(k_too_large));
  }
  return value;
}

}  // namespace

base::Result<std::uint32_t, std::string> parse_u32(std::string_view text) {
  auto value = parse_unsigned(text, 0xFFFF'FFFFu);
  if (!value) return base::fail(value.error());
  return static_cast<std::uint32_t>(value.value());
}

base::Result<std::uint8_t, std::string> parse_u8(std::string_view text) {
  auto value = parse_unsigned(text, 0xFFu);
  if (!value) return base::fail(value.error());
  return static_cast<std::uint8_t>(value.value());
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto ch = base::decode_utf8(text, start);
    // A zero length marks ill-formed bytes; stopping there also keeps the loop from spinning
    // without progress.
    if (ch.length == 0 || !is_unicode_white_space(ch.value)) break;
    start += ch.length;
  }
  text.remove_prefix(start);
  // Backwards: find the start byte of the last character (continuation
  // bytes are 10xxxxxx), decode it, and drop it while it is white space.
  while (!text.empty()) {
    std::size_t at = text.size() - 1;
    while (at > 0 && text.size() - at < 4 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    const auto ch = base::decode_utf8(text, at);
    // The character must end exactly where the text does. For a space followed by a stray 0x80
    // byte, the step back lands on the space, whose length of 1 falls short of the end, so
    // trimming stops instead of cutting off the stray byte.
    if (ch.length == 0 || at + ch.length != text.size() || !is_unicode_white_space(ch.value)) break;
    text.remove_suffix(ch.length);
  }
  return text;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      // An unterminated last line is kept as it stands, including a final carriage return.
      lines.push_back(text.substr(start));
      break;
    }
    auto line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

base::Result<std::string, std::string> read_utf8_file(const std::filesystem::path& path) {
  auto bytes = base::read_file_text(path, k_max_text_file_bytes);
  if (!bytes) return base::fail(bytes.error().message());
  if (!base::is_valid_utf8(bytes.value())) return base::fail(std::string("stream did not contain valid UTF-8"));
  return std::move(bytes).value();
}

}  // namespace corpus::text
