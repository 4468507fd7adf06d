#pragma once
// Handing things to the desktop: a path opens in its default application (a
// folder in the file manager). The call starts the application and does not
// wait for it.
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace platform {

class Opener {
 public:
  virtual ~Opener() = default;
  /// Opens `path` with the desktop's default application for it; the error
  /// is the desktop's own text.
  virtual base::Result<void, std::string> open_path(const std::filesystem::path& path) = 0;
};

}  // namespace platform
