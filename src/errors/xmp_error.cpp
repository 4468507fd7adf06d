/*
 * Renders an XMP failure from `text`, or from `rating` alone when a rating was refused.
 */
#include "errors/xmp_error.hpp"

namespace errors {

std::string XmpError::message() const {
  using enum XmpErrorKind;
  switch (kind) {
    case XmpRead: return "XMP read failed: " + text;
    case XmpWrite: return "XMP write failed: " + text;
    case XmpInvalidRating: return "Invalid XMP rating: " + std::to_string(rating) + " (must be -1 or 1..=5)";
  }
  return text;
}

}  // namespace errors
