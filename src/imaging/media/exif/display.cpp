/*
 * Turns one field into text by switching on its type. Text fields are split at NULs and quoted,
 * except for a well-formed capture time; numeric fields are decoded one value at a time by load,
 * which applies the field's byte order; the remaining types are dumped as hex. No error is
 * reported: a number that cannot be read prints as 0.
 */
#include "imaging/media/exif/display.hpp"

#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "imaging/media/byte_reader.hpp"

namespace imaging::media::exif {
namespace {

constexpr std::uint16_t k_tag_date_time_original = 36867;

// The views point into field.bytes and must not outlive it. Empty pieces between NULs are kept:
// the bytes of "a", NUL, NUL, "b" give "a", "" and "b".
std::vector<std::string_view> ascii_strings(const Field& field) {
  const std::string_view all(reinterpret_cast<const char*>(field.bytes.data()), field.bytes.size());
  std::vector<std::string_view> strings;
  std::size_t start = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] != '\0') continue;
    strings.push_back(all.substr(start, i - start));
    start = i + 1;
  }
  // The piece after the last NUL is kept only when it is not empty.
  if (start < all.size()) strings.push_back(all.substr(start));
  return strings;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// "YYYY:MM:DD HH:MM:SS" with digits everywhere but the separators; the blank
// forms some cameras write for an unknown time fail the digit test.
bool is_exif_date_time(std::string_view s) {
  if (s.size() < 19) return false;
  for (std::size_t i = 0; i < 19; ++i) {
    // '0' here means any digit. Characters after the first 19 are not tested, and date_time_text
    // ignores them.
    const char want = i == 4 || i == 7 || i == 13 || i == 16 ? ':' : i == 10 ? ' ' : '0';
    if (want == '0' ? !digit(s[i]) : s[i] != want) return false;
  }
  return true;
}

// Expects a string that passed is_exif_date_time, as substr throws when its start lies past the
// end. "2024:05:01 10:20:30" becomes "2024-05-01 10:20:30".
std::string date_time_text(std::string_view s) {
  std::string out;
  out.reserve(19);
  out.append(s.substr(0, 4)).append("-").append(s.substr(5, 2)).append("-").append(s.substr(8, 2));
  out.append(" ").append(s.substr(11, 8));
  return out;
}

void append_quoted(std::string& out, std::string_view s) {
  static constexpr char k_hex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : s) {
    // Where char is signed, byte 0xE9 would be negative and the shift below would index before
    // k_hex; as unsigned it gives \xe9.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c <= 0x7E) {
      out += ch;
    } else {
      out += "\\x";
      out += k_hex[c >> 4];
      out += k_hex[c & 15];
    }
  }
  out += '"';
}

template <class T>
void append_number(std::string& out, T value) {
  // 64 characters hold the shortest form of any double, so the error code is not looked at. 8-bit
  // values print as numbers: 65, not A.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Reads the value as an unsigned integer of T's width and copies the bits into T, which keeps
// signs and floating-point patterns intact. Big-endian FF FE read as int16_t gives 0xFFFE, so -2.
template <class T>
T load(const Field& field, std::size_t index) {
  using Bits = std::conditional_t<
      sizeof(T) == 1, std::uint8_t,
      std::conditional_t<sizeof(T) == 2, std::uint16_t,
                         std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
  ByteReader in(field.bytes, field.order);
  const auto bits = in.seek(std::uint64_t{index} * sizeof(T)) ? in.uint(sizeof(T)) : std::nullopt;
  const Bits narrow = static_cast<Bits>(bits.value_or(0));
  T value;
  std::memcpy(&value, &narrow, sizeof value);
  return value;
}

template <class T>
std::string join_numbers(const Field& field) {
  std::string out;
  for (std::size_t i = 0; i < field.count; ++i) {
    if (i != 0) out += ", ";
    append_number(out, load<T>(field, i));
  }
  return out;
}

// Value i takes numbers 2i and 2i + 1. The pair is neither divided nor reduced, so 10/600 and 1/0
// stay as stored.
template <class T>
std::string join_rationals(const Field& field) {
  std::string out;
  for (std::size_t i = 0; i < field.count; ++i) {
    if (i != 0) out += ", ";
    append_number(out, load<T>(field, i * 2));
    out += '/';
    append_number(out, load<T>(field, i * 2 + 1));
  }
  return out;
}

}  // namespace

std::string display_text(const Field& field) {
  switch (field.type) {
    case type::k_ascii: {
      const auto strings = ascii_strings(field);
      if (field.tag == k_tag_date_time_original && !strings.empty() && is_exif_date_time(strings.front())) {
        return date_time_text(strings.front());
      }
      std::string out;
      for (std::size_t i = 0; i < strings.size(); ++i) {
        if (i != 0) out += ", ";
        append_quoted(out, strings[i]);
      }
      return out;
    }
    case type::k_byte: return join_numbers<std::uint8_t>(field);
    case type::k_short: return join_numbers<std::uint16_t>(field);
    case type::k_long:
    case type::k_ifd: return join_numbers<std::uint32_t>(field);
    case type::k_sbyte: return join_numbers<std::int8_t>(field);
    case type::k_sshort: return join_numbers<std::int16_t>(field);
    case type::k_slong: return join_numbers<std::int32_t>(field);
    case type::k_float: return join_numbers<float>(field);
    case type::k_double: return join_numbers<double>(field);
    case type::k_rational: return join_rationals<std::uint32_t>(field);
    case type::k_srational: return join_rationals<std::int32_t>(field);
    // UNDEFINED and types not listed above: the bytes in file order, so 01 FF prints as 01ff.
    default: {
      static constexpr char k_hex[] = "0123456789abcdef";
      std::string out;
      for (const std::uint8_t b : field.bytes) {
        out += k_hex[b >> 4];
        out += k_hex[b & 15];
      }
      return out;
    }
  }
}

}  // namespace imaging::media::exif
