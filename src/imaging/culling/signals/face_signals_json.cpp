// The stored JSON text of one face's signals: written compactly in field
// order, read back strictly (the text comes from a manifest another process
// may have written, so every read is bounded and nesting is capped).
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/utf8.hpp"
#include "imaging/culling/signals/face_signals.hpp"

namespace imaging::culling::signals {
namespace {

// A key's index here is also its slot in the six-value arrays, so this list, fields_of and
// signals_of have to keep one order. A mismatch would still compile and would file a value under
// the wrong name. The array form carries no names at all and relies on the order alone.
constexpr std::array<std::string_view, 6> k_keys = {"smile_score",   "gaze_at_camera", "head_yaw_deg",
                                                    "head_pitch_deg", "head_roll_deg",  "mouth_openness"};

// Unknown keys may carry nested values; deeper nesting than this is refused
// rather than followed.
constexpr int k_max_depth = 128;

std::array<float, 6> fields_of(const FaceSignals& s) {
  return {s.smile_score, s.gaze_at_camera, s.head_yaw_deg, s.head_pitch_deg, s.head_roll_deg, s.mouth_openness};
}

// Fills the struct by position, so the declaration order of the FaceSignals members matters:
// swapping two of them there would swap their values here, while fields_of, which goes by name,
// would not follow.
FaceSignals signals_of(const std::array<float, 6>& v) { return {v[0], v[1], v[2], v[3], v[4], v[5]}; }

void append_number(std::string& out, float value) {
  // JSON has no text for NaN or the infinities. The null written instead is not accepted by
  // field_value, so such a text reads back as an error, not as a number.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char text[64];
  // With no chars_format given: the shortest text that reads back the same.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  // The text is not null-terminated, so its length comes from the end pointer. For example 180 is
  // written as "180" and gets ".0" below, while 0.5 and 1e+20 already hold a '.' or an 'e' and
  // stay as they are.
  const std::string_view written(text, ec == std::errc() ? static_cast<std::size_t>(end - text) : 0);
  out += written;
  // A whole number keeps a fraction so the text reads as a float ("180.0",
  // "-0.0"); a number with an exponent is a JSON number as it stands.
  if (written.find_first_of(".e") == std::string_view::npos) out += ".0";
}

using Error = std::string;

// A strict cursor over JSON text: whitespace only between tokens, every
// value checked against the grammar, never reading past the end.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // Takes just the four whitespace characters of JSON; std::isspace would also let vertical tabs
  // and form feeds through.
  void skip_whitespace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r'))
      ++pos_;
  }
  bool at_end() const { return pos_ >= text_.size(); }
  // Gives '\0' at the end, the same as a real NUL byte in the text, so a caller that has to tell
  // the two apart asks at_end() as well.
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  // Does not check for the end: call it only after peek() has matched a real character. hex4 and
  // literal rely on pos_ never passing the text's size.
  void advance() { ++pos_; }
  bool consume(char c) {
    if (at_end() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // The word of the value starting here, for "invalid type" messages.
  std::optional<std::string_view> kind_of_value() const {
    // Judges by the first character alone. Digits, '-' and stray characters give no kind; callers
    // then hand over to number(), which reads the number or reports the syntax error.
    switch (peek()) {
      case 'n': return "null";
      case 't':
      case 'f': return "boolean";
      case '"': return "string";
      case '[': return "sequence";
      case '{': return "map";
      default: return std::nullopt;
    }
  }

  // Reads a string (the opening quote next), escapes decoded.
  std::optional<Error> string(std::string& out) {
    // Callers reuse one buffer for key after key, so the previous key has to go first.
    out.clear();
    if (!consume('"')) return Error("expected string");
    while (true) {
      if (at_end()) return Error("EOF while parsing a string");
      // Unsigned, because a signed char would make the bytes from 0x80 up negative and the control
      // character test below would refuse all non-ASCII text.
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return std::nullopt;
      }
      if (c < 0x20) return Error("control character (\\u0000-\\u001F) found while parsing a string");
      if (c == '\\') {
        ++pos_;
        if (auto e = escape(out)) return e;
        continue;
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++pos_;
        continue;
      }
      // The decoder only supplies the sequence's length; the bytes are copied as they stand.
      const auto ch = base::decode_utf8(text_, pos_);
      if (ch.length == 0) return Error("invalid unicode code point");
      out.append(text_.substr(pos_, ch.length));
      pos_ += ch.length;
    }
  }

  // Reads a number by the JSON grammar and converts it to single precision.
  std::optional<Error> number(float& out) {
    // The grammar is checked by hand first, since from_chars would take "inf" and "nan" too and
    // would simply stop early at a malformed tail. After a leading 0 the integer part ends: "01"
    // reads as 0 and leaves the '1', which the caller refuses as a missing comma or bracket.
    const std::size_t start = pos_;
    const bool negative = consume('-');
    const std::size_t int_start = pos_;
    if (peek() == '0') {
      ++pos_;
    } else if (peek() >= '1' && peek() <= '9') {
      while (is_digit(peek())) ++pos_;
    } else {
      return Error(negative ? "invalid number" : "expected value");
    }
    const std::size_t int_end = pos_;
    bool integral = true;
    std::size_t frac_start = pos_, frac_end = pos_;
    if (consume('.')) {
      integral = false;
      frac_start = pos_;
      if (!is_digit(peek())) return Error("invalid number");
      while (is_digit(peek())) ++pos_;
      frac_end = pos_;
    }
    long long exponent = 0;
    if (peek() == 'e' || peek() == 'E') {
      integral = false;
      ++pos_;
      bool exp_negative = false;
      if (peek() == '+' || peek() == '-') exp_negative = text_[pos_++] == '-';
      if (!is_digit(peek())) return Error("invalid number");
      while (is_digit(peek())) {
        // Saturate: only the sign and the size class of a huge exponent matter.
        if (exponent < 1'000'000) exponent = exponent * 10 + (text_[pos_] - '0');
        ++pos_;
      }
      if (exp_negative) exponent = -exponent;
    }
    const std::string_view all = text_.substr(start, pos_ - start);
    // Going through double could round twice. 9007199791611905 (2^53 + 2^29 + 1) converts directly
    // to 2^53 + 2^30, but double first drops the final 1, and the tie that remains then rounds
    // down to 2^53. Whole numbers too long for 64 bits fall through to the double path.
    if (integral) {
      // Whole numbers within 64 bits convert to float directly, in one rounding.
      if (negative) {
        std::int64_t v = 0;
        if (std::from_chars(all.data(), all.data() + all.size(), v).ec == std::errc()) {
          // "-0" keeps its sign, as it would through double.
          out = v == 0 ? -0.0f : static_cast<float>(v);
          return std::nullopt;
        }
      } else {
        std::uint64_t v = 0;
        if (std::from_chars(all.data(), all.data() + all.size(), v).ec == std::errc()) {
          out = static_cast<float>(v);
          return std::nullopt;
        }
      }
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(all.data(), all.data() + all.size(), value);
    if (ec == std::errc() && end == all.data() + all.size()) {
      out = static_cast<float>(value);
      return std::nullopt;
    }
    if (ec != std::errc::result_out_of_range) return Error("invalid number");
    // Out of double range: tiny magnitudes round to zero, huge ones are refused.
    const std::string_view digits = text_.substr(int_start, int_end - int_start);
    // Estimates where the first significant digit stands, using the exponent plus the integer
    // digits, or minus the zeros that open the fraction. 1e400 gives 400 + 1 = 401 and is refused;
    // 1e-400 gives -399 and 0.001e-400 gives -402, and both become zero with their sign kept.
    long long magnitude = exponent;
    if (digits != "0") {
      magnitude += static_cast<long long>(digits.size());
    } else {
      std::size_t zeros = 0;
      while (frac_start + zeros < frac_end && text_[frac_start + zeros] == '0') ++zeros;
      magnitude -= static_cast<long long>(zeros);
    }
    if (magnitude > 0) return Error("number out of range");
    out = negative ? -0.0f : 0.0f;
    return std::nullopt;
  }

  // Checks and passes over one value of any type, nested at most to the cap.
  std::optional<Error> skip_value(int depth) {
    // An unknown field's value starts at depth 1 and each array or object adds one, so a value at
    // depth 128 is still read and one inside it is refused. This bounds the recursion, and so the
    // stack, whatever the text holds.
    if (depth > k_max_depth) return Error("recursion limit exceeded");
    skip_whitespace();
    if (at_end()) return Error("EOF while parsing a value");
    switch (peek()) {
      case 'n': return literal("null");
      case 't': return literal("true");
      case 'f': return literal("false");
      case '"': {
        std::string ignored;
        return string(ignored);
      }
      case '[': {
        advance();
        skip_whitespace();
        if (consume(']')) return std::nullopt;
        while (true) {
          // A trailing comma is refused here: in "[1,]" the next value starts at ']', which
          // number() reports as "expected value".
          if (auto e = skip_value(depth + 1)) return e;
          skip_whitespace();
          if (consume(']')) return std::nullopt;
          if (!consume(',')) return Error(at_end() ? "EOF while parsing a list" : "expected `,` or `]`");
        }
      }
      case '{': {
        advance();
        skip_whitespace();
        if (consume('}')) return std::nullopt;
        // Keys of skipped objects are checked for syntax only; repeated names inside them are not
        // noticed.
        std::string key;
        while (true) {
          skip_whitespace();
          if (peek() != '"' || at_end()) return Error(at_end() ? "EOF while parsing an object" : "key must be a string");
          if (auto e = string(key)) return e;
          skip_whitespace();
          if (!consume(':')) return Error(at_end() ? "EOF while parsing an object" : "expected `:`");
          if (auto e = skip_value(depth + 1)) return e;
          skip_whitespace();
          if (consume('}')) return std::nullopt;
          if (!consume(',')) return Error(at_end() ? "EOF while parsing an object" : "expected `,` or `}`");
        }
      }
      default: {
        float ignored = 0;
        return number(ignored);
      }
    }
  }

  // A field's value: a JSON number, nothing else.
  std::optional<Error> field_value(float& out) {
    skip_whitespace();
    if (at_end()) return Error("EOF while parsing a value");
    const auto kind = kind_of_value();
    if (!kind) return number(out);
    if (peek() == 'n' || peek() == 't' || peek() == 'f') {
      if (auto e = skip_value(0)) return e;  // a misspelt word is a syntax error, not a type error
    }
    return Error("invalid type: " + std::string(*kind) + ", expected f32");
  }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  std::optional<Error> literal(std::string_view word) {
    // Compares just the word's length, so "nullx" passes here and fails at the caller, which finds
    // 'x' where a separator belongs.
    if (text_.substr(pos_, word.size()) != word) return Error("expected value");
    pos_ += word.size();
    return std::nullopt;
  }

  std::optional<std::uint32_t> hex4() {
    // The position moves only once all four digits are good.
    if (text_.size() - pos_ < 4) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_ + i];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return std::nullopt;
    }
    pos_ += 4;
    return v;
  }

  // Expects a code point up to 0x10FFFF that is no surrogate, which escape() ensures. For example
  // 0xE9 becomes the two bytes 0xC3 0xA9.
  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // After the backslash.
  std::optional<Error> escape(std::string& out) {
    if (at_end()) return Error("EOF while parsing a string");
    const char c = text_[pos_++];
    switch (c) {
      case '"': out += '"'; return std::nullopt;
      case '\\': out += '\\'; return std::nullopt;
      case '/': out += '/'; return std::nullopt;
      case 'b': out += '\b'; return std::nullopt;
      case 'f': out += '\f'; return std::nullopt;
      case 'n': out += '\n'; return std::nullopt;
      case 'r': out += '\r'; return std::nullopt;
      case 't': out += '\t'; return std::nullopt;
      case 'u': break;
      default: return Error("invalid escape");
    }
    const auto first = hex4();
    if (!first) return Error("invalid escape");
    if (*first >= 0xDC00 && *first <= 0xDFFF) return Error("lone leading surrogate in hex escape");
    if (*first < 0xD800 || *first > 0xDBFF) {
      append_utf8(out, *first);
      return std::nullopt;
    }
    if (!consume('\\') || !consume('u')) return Error("unexpected end of hex escape");
    const auto second = hex4();
    if (!second) return Error("invalid escape");
    if (*second < 0xDC00 || *second > 0xDFFF) return Error("lone leading surrogate in hex escape");
    append_utf8(out, 0x10000 + ((*first - 0xD800) << 10) + (*second - 0xDC00));
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

std::optional<Error> read_object(Cursor& in, std::array<float, 6>& values) {
  // Needed beside the values because 0 is a valid signal and cannot mark a missing field.
  std::array<bool, 6> seen{};
  in.advance();  // '{'
  in.skip_whitespace();
  if (!in.consume('}')) {
    std::string key;
    while (true) {
      in.skip_whitespace();
      if (in.at_end()) return Error("EOF while parsing an object");
      if (in.peek() != '"') return Error("key must be a string");
      if (auto e = in.string(key)) return e;
      in.skip_whitespace();
      if (!in.consume(':')) return Error(in.at_end() ? "EOF while parsing an object" : "expected `:`");
      std::size_t field = 0;
      while (field < k_keys.size() && k_keys[field] != key) ++field;
      if (field == k_keys.size()) {
        if (auto e = in.skip_value(1)) return e;
      } else {
        if (seen[field]) return Error("duplicate field `" + std::string(k_keys[field]) + "`");
        seen[field] = true;
        if (auto e = in.field_value(values[field])) return e;
      }
      in.skip_whitespace();
      if (in.consume('}')) break;
      if (!in.consume(',')) return Error(in.at_end() ? "EOF while parsing an object" : "expected `,` or `}`");
    }
  }
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (!seen[i]) return Error("missing field `" + std::string(k_keys[i]) + "`");
  return std::nullopt;
}

Error invalid_length(std::size_t count) {
  return "invalid length " + std::to_string(count) + ", expected struct FaceSignals with 6 elements";
}

std::optional<Error> read_array(Cursor& in, std::array<float, 6>& values) {
  in.advance();  // '['
  std::size_t count = 0;
  in.skip_whitespace();
  if (!in.consume(']')) {
    while (true) {
      // Tested before reading, so a seventh element never lands outside the array. The message
      // then says 7 however many more follow.
      if (count == values.size())
        return Error(invalid_length(count + 1));
      if (auto e = in.field_value(values[count])) return e;
      ++count;
      in.skip_whitespace();
      if (in.consume(']')) break;
      if (!in.consume(',')) return Error(in.at_end() ? "EOF while parsing a list" : "expected `,` or `]`");
    }
  }
  if (count != values.size()) return Error(invalid_length(count));
  return std::nullopt;
}

}  // namespace

std::string face_signals_json(const FaceSignals& signals) {
  std::string out;
  out.reserve(128);
  out += '{';
  const auto values = fields_of(signals);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ',';
    out += '"';
    out += k_keys[i];
    out += "\":";
    append_number(out, values[i]);
  }
  out += '}';
  return out;
}

// Looks at the first character to choose the object or the array form, and stops at the first
// error. Text after the value is checked last, so an incomplete object followed by junk reports
// its missing field.
base::Result<FaceSignals, std::string> face_signals_from_json(std::string_view text) {
  Cursor in(text);
  std::array<float, 6> values{};
  in.skip_whitespace();
  std::optional<Error> error;
  if (in.at_end()) {
    error = "EOF while parsing a value";
  } else if (in.peek() == '{') {
    error = read_object(in, values);
  } else if (in.peek() == '[') {
    error = read_array(in, values);
  } else if (const auto kind = in.kind_of_value()) {
    error = "invalid type: " + std::string(*kind) + ", expected struct FaceSignals";
  } else {
    // A bare number is still parsed, so that "-" reports "invalid number" while "5" reports the
    // type error.
    float ignored = 0;
    error = in.number(ignored);
    if (!error) error = "invalid type: number, expected struct FaceSignals";
  }
  if (error) return base::fail(std::move(*error));
  in.skip_whitespace();
  if (!in.at_end()) return base::fail(Error("trailing characters"));
  return signals_of(values);
}

}  // namespace imaging::culling::signals
