#pragma once
// Which local files the page may load through the asset protocol: the
// application's data folders and cache, and whatever the user picked or
// dropped during this run. Nothing else.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "commands/ipc_path.hpp"

namespace platform::gtk {

/// The allow patterns, "$APPDATA" and "$APPCACHE" standing for the data and
/// cache directories, "**" for any number of path segments.
inline constexpr std::string_view k_asset_scope_patterns[] = {
    "$APPDATA/sessions/**", "$APPDATA/models/**", "$APPDATA/previews/**", "$APPDATA/thumbnails/**",
    "$APPCACHE/**",
};

/// Thread-safe: commands widen it from the executor while the main thread
/// serves requests.
class AssetScopeMatcher final : public commands::ipc_path::AssetScope {
 public:
  /// The patterns with the two directories filled in; a pattern whose
  /// directory is unknown matches nothing.
  AssetScopeMatcher(const std::optional<std::filesystem::path>& data_dir,
                    const std::optional<std::filesystem::path>& cache_dir);

  base::Result<void, std::string> allow_directory_tree(const std::filesystem::path& dir) override;
  base::Result<void, std::string> allow_file(const std::filesystem::path& file) override;

  /// True when the file at `path` may be served: its canonical path (links
  /// resolved, so a link inside the scope cannot reach out of it) lies
  /// strictly below an allowed folder or is an allowed file. A path that does
  /// not exist or is not absolute is never allowed.
  bool allows(const std::filesystem::path& path) const;

 private:
  struct Entry {
    std::filesystem::path path;
    bool tree;
  };
  static Entry entry_for(std::filesystem::path path, bool tree);
  void add(Entry entry);

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace platform::gtk
