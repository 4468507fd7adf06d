#pragma once
// The application's folders in the XDG base directories, named by the
// running build's identifier.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_folders.hpp"

namespace platform::linux {

/// An environment variable that names the data folder outright.
inline constexpr std::string_view k_data_dir_variable = "LUMENFOLD_DATA_DIR";

class XdgAppFolders final : public AppFolders {
 public:
  /// `data_override`, when given, is the data folder as it is (tools and
  /// tests).
  explicit XdgAppFolders(std::string identifier, std::optional<std::filesystem::path> data_override = std::nullopt);

  /// The override; else $LUMENFOLD_DATA_DIR when set and not empty; else
  /// $XDG_DATA_HOME (when absolute, otherwise ~/.local/share) joined with the
  /// identifier. `AppDataDirUnavailable` without a home directory.
  base::Result<std::filesystem::path, errors::ManifestError> data_dir() const override;
  /// $XDG_CACHE_HOME (when absolute, else ~/.cache) joined with the
  /// identifier.
  std::optional<std::filesystem::path> cache_dir() const override;
  /// "logs" in $XDG_STATE_HOME (when absolute, else ~/.local/state) joined
  /// with the identifier.
  std::optional<std::filesystem::path> log_dir() const override;

 private:
  std::string identifier_;
  std::optional<std::filesystem::path> data_override_;
};

/// $XDG_RUNTIME_DIR when absolute, else none: the place for the
/// single-instance lock and socket.
std::optional<std::filesystem::path> runtime_dir();

}  // namespace platform::linux
