#pragma once
#include <cstdint>
#include <string>

namespace errors {

enum class XmpErrorKind : std::uint8_t { XmpRead, XmpWrite, XmpInvalidRating };

/// A failure to read or write an XMP sidecar.
struct XmpError {
  XmpErrorKind kind;
  std::string text;         // XmpRead, XmpWrite
  std::int32_t rating = 0;  // XmpInvalidRating: the refused value

  static XmpError read_failed(std::string text) { return {XmpErrorKind::XmpRead, std::move(text), 0}; }
  static XmpError write_failed(std::string text) { return {XmpErrorKind::XmpWrite, std::move(text), 0}; }
  static XmpError invalid_rating(std::int32_t rating) { return {XmpErrorKind::XmpInvalidRating, {}, rating}; }

  std::string message() const;
};

}  // namespace errors
