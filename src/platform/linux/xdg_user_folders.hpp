#pragma once
// The user's folders as the XDG user-dirs file names them.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/user_folders.hpp"

namespace platform::linux {

/// The folder `name` ("DESKTOP") names in the user-dirs file text: a quoted
/// "$HOME/..." or absolute path on the line XDG_<name>_DIR=; none when the
/// line is missing or malformed.
std::optional<std::filesystem::path> user_dir_from(std::string_view user_dirs_text, std::string_view name,
                                                   const std::filesystem::path& home);

class XdgUserFolders final : public UserFolders {
 public:
  /// From $XDG_CONFIG_HOME/user-dirs.dirs (else ~/.config/user-dirs.dirs),
  /// else ~/Desktop; none without a home folder.
  std::optional<std::filesystem::path> desktop_dir() const override;
  /// $XDG_DATA_HOME when it is absolute, else ~/.local/share; none without a
  /// home folder.
  std::optional<std::filesystem::path> data_home() const override;
};

}  // namespace platform::linux
