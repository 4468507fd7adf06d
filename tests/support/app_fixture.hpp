#pragma once
// An application handle for tests, its folders fixed.
#include <filesystem>
#include <memory>

#include "lib/app_handle.hpp"
#include "platform/app_folders.hpp"

namespace test_support {

/// A new application whose data folder is `data_dir` (and cache folder
/// `cache_dir`, when given).
inline lib::AppHandle app_at(const std::filesystem::path& data_dir, lib::AppConfig config = {},
                             std::optional<std::filesystem::path> cache_dir = std::nullopt) {
  lib::AppHandle app(std::move(config));
  (void)app.manage<platform::AppFolders>(std::make_shared<platform::FixedAppFolders>(data_dir, std::move(cache_dir)));
  return app;
}

}  // namespace test_support
