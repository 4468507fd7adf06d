#pragma once
// Launching an installed application through the desktop's launcher
// program (GTK's "gtk-launch"), which starts it as its desktop entry
// describes.
#include <optional>
#include <string>

#include "platform/app_launcher.hpp"

namespace platform::linux {

class DesktopLauncher final : public AppLauncher {
 public:
  /// Runs `program`, found in the folders of `search_path` or, without one,
  /// of the PATH this process has when it launches.
  explicit DesktopLauncher(std::string program = "gtk-launch", std::optional<std::string> search_path = std::nullopt)
      : program_(std::move(program)), search_path_(std::move(search_path)) {}

  /// Runs the launcher with `name` as its one argument and waits for it to
  /// end; any status but 0 is a refusal carrying its standard error.
  base::Result<void, LaunchFailure> launch(std::string_view name) override;

 private:
  std::string program_;
  std::optional<std::string> search_path_;
};

}  // namespace platform::linux
