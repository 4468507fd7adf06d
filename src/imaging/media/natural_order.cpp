#include "imaging/media/natural_order.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace imaging::media {
namespace {

constexpr char32_t k_replacement = 0xFFFD;

// Reads code points from valid UTF-8; callers hand in names that were checked
// or converted already, so a stray byte just reads as U+FFFD.
class CodePoints {
 public:
  explicit CodePoints(std::string_view text) : text_(text) {}

  bool done() const { return pos_ >= text_.size(); }
  char32_t peek() const {
    std::size_t length = 0;
    return decode(length);
  }
  void advance() {
    std::size_t length = 0;
    decode(length);
    pos_ += length;
  }

 private:
  char32_t decode(std::size_t& length) const {
    const auto c = base::decode_utf8(text_, pos_);
    length = c.length == 0 ? 1 : c.length;
    return c.length == 0 ? k_replacement : c.value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_digit(CodePoints& text) { return !text.done() && text.peek() >= '0' && text.peek() <= '9'; }

void skip_white_space(CodePoints& text) {
  while (!text.done() && is_white_space(text.peek())) text.advance();
}

// Runs that do not start with 0: the longer run is the greater number; runs
// of equal length are decided by their first differing digit.
std::strong_ordering compare_integers(CodePoints& left, CodePoints& right) {
  auto bias = std::strong_ordering::equal;
  for (;;) {
    const bool l = is_digit(left);
    const bool r = is_digit(right);
    if (!l && !r) return bias;
    if (!r) return std::strong_ordering::greater;
    if (!l) return std::strong_ordering::less;
    if (bias == 0) bias = left.peek() <=> right.peek();
    left.advance();
    right.advance();
  }
}

// Runs with a leading 0 read like the digits after a decimal point: the first
// difference decides.
std::strong_ordering compare_fractions(CodePoints& left, CodePoints& right) {
  for (;;) {
    const bool l = is_digit(left);
    const bool r = is_digit(right);
    if (!l && !r) return std::strong_ordering::equal;
    if (!r) return std::strong_ordering::greater;
    if (!l) return std::strong_ordering::less;
    if (const auto order = left.peek() <=> right.peek(); order != 0) return order;
    left.advance();
    right.advance();
  }
}

}  // namespace

std::strong_ordering natural_compare(std::string_view left_text, std::string_view right_text) {
  CodePoints left(left_text);
  CodePoints right(right_text);
  for (;;) {
    skip_white_space(left);
    skip_white_space(right);
    if (left.done() || right.done()) {
      if (left.done() && right.done()) return std::strong_ordering::equal;
      return left.done() ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (is_digit(left) && is_digit(right)) {
      const bool fractional = left.peek() == '0' || right.peek() == '0';
      const auto order = fractional ? compare_fractions(left, right) : compare_integers(left, right);
      if (order != 0) return order;
      continue;
    }
    if (const auto order = left.peek() <=> right.peek(); order != 0) return order;
    left.advance();
    right.advance();
  }
}

}  // namespace imaging::media
