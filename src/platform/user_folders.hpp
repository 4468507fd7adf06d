#pragma once
// The user's own folders, as the desktop names them (for now the desktop
// folder, where exported archives are put for the user to pick up).
#include <filesystem>
#include <optional>

namespace platform {

class UserFolders {
 public:
  virtual ~UserFolders() = default;
  /// The desktop folder; none when it cannot be known. Creates nothing.
  virtual std::optional<std::filesystem::path> desktop_dir() const = 0;
};

/// Folders given outright: tests and tools.
class FixedUserFolders final : public UserFolders {
 public:
  explicit FixedUserFolders(std::optional<std::filesystem::path> desktop) : desktop_(std::move(desktop)) {}
  std::optional<std::filesystem::path> desktop_dir() const override { return desktop_; }

 private:
  std::optional<std::filesystem::path> desktop_;
};

}  // namespace platform
