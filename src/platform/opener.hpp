#pragma once
// Handing things to the desktop: a path opens in its default application (a
// folder in the file manager), a web address in the browser, an item is shown
// selected in its folder. The call starts the application and does not wait
// for it.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace platform {

class Opener {
 public:
  virtual ~Opener() = default;
  /// Opens `path` with the desktop's default application for it; the error
  /// is the desktop's own text.
  virtual base::Result<void, std::string> open_path(const std::filesystem::path& path) = 0;
  /// Opens `url` with the desktop's default handler for its scheme (the
  /// system browser for https).
  virtual base::Result<void, std::string> open_url(std::string_view url) = 0;
  /// Shows `path` (absolute) selected in a file-manager window of its parent
  /// folder. Openers that cannot select an item open the parent folder.
  virtual base::Result<void, std::string> reveal_item(const std::filesystem::path& path) {
    return open_path(path.parent_path());
  }
};

}  // namespace platform
