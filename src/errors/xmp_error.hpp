#pragma once
#include <cstdint>
#include <string>

namespace errors {

enum class XmpErrorKind : std::uint8_t { ReadFailed, WriteFailed, InvalidRating };

/// A failure to read or write an XMP sidecar.
struct XmpError {
  XmpErrorKind kind;
  std::string text;         // ReadFailed, WriteFailed
  std::int32_t rating = 0;  // InvalidRating: the refused value

  static XmpError read_failed(std::string text) { return {XmpErrorKind::ReadFailed, std::move(text), 0}; }
  static XmpError write_failed(std::string text) { return {XmpErrorKind::WriteFailed, std::move(text), 0}; }
  static XmpError invalid_rating(std::int32_t rating) { return {XmpErrorKind::InvalidRating, {}, rating}; }

  std::string message() const;
};

}  // namespace errors
