/*
 * Decides whether an offered file's name, content type and ids are acceptable, and picks the
 * extension for its object key. A name is first decoded strictly into code points, then judged one
 * code point at a time, and last tested as a whole for length, blankness and normal form. The
 * first rule broken supplies the message.
 */
#include "tools/lf_object_store/file_rules.hpp"

#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace lf_object_store {
namespace {

// Code points of `text`, or nothing when it is not valid UTF-8 (overlong
// forms, surrogates and values past U+10FFFF included).
std::optional<std::vector<char32_t>> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t value = 0;
    // The smallest value that needs this many bytes; a lower result is an overlong form. For
    // example C0 AF decodes to 0x2F, below 0x80, and is refused.
    char32_t minimum = 0;
    if (lead < 0x80) {
      length = 1, value = lead;
    } else if ((lead & 0xe0) == 0xc0) {
      length = 2, value = lead & 0x1f, minimum = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
      length = 3, value = lead & 0x0f, minimum = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
      length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
      return std::nullopt;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
    // is not read past it.
    if (length > text.size() - i) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return std::nullopt;
      // Each continuation byte adds six bits: E2 82 AC starts at 2, becomes 0x82 and ends as
      // 0x20AC.
      value = value << 6 | (next & 0x3f);
    }
    if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return std::nullopt;
    out.push_back(value);
    i += length;
  }
  return out;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

bool is_invisible_or_bidi(char32_t c) {
  return c == 0x00ad || c == 0x061c || c == 0x180e || c == 0x200b || c == 0x200e || c == 0x200f ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb) || (c >= 0xe0000 && c <= 0xe007f);
}

bool is_nfc(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return false;
  // Invalid UTF-8 would turn into replacement characters here, so filename_problem calls this only
  // after code_points has accepted the name.
  const auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  const bool normalized = nfc->isNormalized(text, status);
  return U_SUCCESS(status) && normalized;
}

}  // namespace

std::optional<std::string> filename_problem(std::string_view name) {
  const auto points = code_points(name);
  if (!points) return "filename is not valid UTF-8";
  std::size_t units = 0;
  bool only_dots_and_blanks = true;
  for (const char32_t c : *points) {
    // Code points above U+FFFF take a surrogate pair in UTF-16, so 128 such characters count as
    // 256 units and are too long.
    units += c > 0xffff ? 2 : 1;
    if (is_control(c) || c == 0x2028 || c == 0x2029) return "filename holds a control character";
    if (c == '/' || c == '\\') return "filename holds a path separator";
    if (is_invisible_or_bidi(c)) return "filename holds an invisible or formatting character";
    if (c != '.' && c != ' ') only_dots_and_blanks = false;
  }
  // An empty name skips the loop with only_dots_and_blanks still true, so this test must come
  // first to give it the length message.
  if (units == 0 || units > 255) return "filename must be 1 to 255 characters";
  if (only_dots_and_blanks) return "filename is only dots and blanks";
  if (!is_nfc(name)) return "filename is not in Unicode NFC";
  return std::nullopt;
}

bool is_accepted_content_type(std::string_view type) {
  return type == "image/jpeg" || type == "image/png" || type == "image/webp";
}

std::string extension_for(std::string_view content_type) {
  if (content_type == "image/png") return ".png";
  if (content_type == "image/webp") return ".webp";
  // JPEG is the fallback: callers check the type with is_accepted_content_type beforehand, as no
  // other type is refused here.
  return ".jpg";
}

bool is_plain_id(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (const char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

}  // namespace lf_object_store
