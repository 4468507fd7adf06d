#pragma once
// The desktop's Trash: a file moved there can be restored by the user.
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace platform {

class Trash {
 public:
  virtual ~Trash() = default;
  /// Moves the file at `path` into the Trash; the error is the system's own
  /// text.
  virtual base::Result<void, std::string> move_to_trash(const std::filesystem::path& path) = 0;
};

}  // namespace platform
