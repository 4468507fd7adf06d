#pragma once
// The application's own folders on this machine: where its data, cache and
// logs live. Each build has its own identity (production, QA, local), and the
// folders follow it, so a test or QA build never touches production data.
#include <filesystem>
#include <optional>

#include "base/result.hpp"
#include "errors/manifest_error.hpp"

namespace platform {

class AppFolders {
 public:
  virtual ~AppFolders() = default;
  /// The data folder (sessions, previews, thumbnails, models, settings), or
  /// `AppDataDirUnavailable` when it cannot be known. Creates nothing.
  virtual base::Result<std::filesystem::path, errors::ManifestError> data_dir() const = 0;
  /// The cache folder; none when it cannot be known. Creates nothing.
  virtual std::optional<std::filesystem::path> cache_dir() const = 0;
  /// The folder of the log files; none when it cannot be known.
  virtual std::optional<std::filesystem::path> log_dir() const = 0;
};

/// Folders given outright: tests, tools, and runs told where their data is.
class FixedAppFolders final : public AppFolders {
 public:
  /// No data folder: every data lookup fails.
  FixedAppFolders() = default;
  explicit FixedAppFolders(std::filesystem::path data, std::optional<std::filesystem::path> cache = std::nullopt,
                           std::optional<std::filesystem::path> logs = std::nullopt);

  base::Result<std::filesystem::path, errors::ManifestError> data_dir() const override;
  std::optional<std::filesystem::path> cache_dir() const override { return cache_; }
  std::optional<std::filesystem::path> log_dir() const override { return logs_; }

 private:
  std::optional<std::filesystem::path> data_;
  std::optional<std::filesystem::path> cache_;
  std::optional<std::filesystem::path> logs_;
};

}  // namespace platform
