/*
 * Builds I/O errors from an errno, an existing code or plain text, and turns them back into a
 * message.
 */
#include "base/io_error.hpp"

namespace base {

IoError IoError::from_errno(int err) { return IoError{std::error_code(err, std::generic_category()), {}}; }

IoError IoError::from_code(std::error_code code) { return IoError{code, {}}; }

IoError IoError::other(std::string detail) { return IoError{{}, std::move(detail)}; }

// Comparing with the portable condition also matches codes from the system category.
bool IoError::is_not_found() const { return code == std::errc::no_such_file_or_directory; }

std::string IoError::message() const {
  if (!detail.empty()) return detail;
  if (code) return code.message();
  return "other error";
}

}  // namespace base
