#pragma once
#include <string>
#include <system_error>

namespace base {

/// An operating-system I/O failure: the errno it carried, or a described
/// failure of another kind (a failed task, a short write).
struct IoError {
  std::error_code code;  // empty for the "other" kind
  std::string detail;    // when non-empty, printed instead of the code's description

  static IoError from_errno(int err);
  static IoError from_code(std::error_code code);
  static IoError other(std::string detail);

  bool is_not_found() const;
  /// The operating system's description, e.g. "No such file or directory".
  std::string message() const;
};

}  // namespace base
