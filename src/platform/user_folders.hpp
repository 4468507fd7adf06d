#pragma once
// The user's own folders, as the desktop names them: the desktop folder,
// where exported archives are put for the user to pick up, and the user's
// data folder, where other applications keep their add-ons.
#include <filesystem>
#include <optional>

namespace platform {

class UserFolders {
 public:
  virtual ~UserFolders() = default;
  /// The desktop folder; none when it cannot be known. Creates nothing.
  virtual std::optional<std::filesystem::path> desktop_dir() const = 0;
  /// The user's data folder ($XDG_DATA_HOME, else ~/.local/share); none when
  /// it cannot be known. Creates nothing.
  virtual std::optional<std::filesystem::path> data_home() const = 0;
};

/// Folders given outright: tests and tools.
class FixedUserFolders final : public UserFolders {
 public:
  explicit FixedUserFolders(std::optional<std::filesystem::path> desktop,
                            std::optional<std::filesystem::path> data_home = std::nullopt)
      : desktop_(std::move(desktop)), data_home_(std::move(data_home)) {}
  std::optional<std::filesystem::path> desktop_dir() const override { return desktop_; }
  std::optional<std::filesystem::path> data_home() const override { return data_home_; }

 private:
  std::optional<std::filesystem::path> desktop_;
  std::optional<std::filesystem::path> data_home_;
};

}  // namespace platform
