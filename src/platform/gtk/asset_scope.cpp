#include "platform/gtk/asset_scope.hpp"

#include <system_error>

namespace platform::gtk {
namespace fs = std::filesystem;
namespace {

// `path` lies below `dir` when every component of `dir` starts it and at
// least one more follows: "/a/bc" is not below "/a/b".
bool strictly_below(const fs::path& path, const fs::path& dir) {
  auto p = path.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++p) {
    if (d->empty()) continue;  // the empty last component of "dir/"
    if (p == path.end() || *p != *d) return false;
  }
  return p != path.end();
}

}  // namespace

AssetScopeMatcher::Entry AssetScopeMatcher::entry_for(fs::path path, bool tree) {
  // Folders that exist are compared in their canonical form, as requests
  // are; one that does not exist yet keeps its lexical form.
  std::error_code ec;
  auto canonical = fs::canonical(path, ec);
  return Entry{ec ? path.lexically_normal() : std::move(canonical), tree};
}

AssetScopeMatcher::AssetScopeMatcher(const std::optional<fs::path>& data_dir, const std::optional<fs::path>& cache_dir) {
  for (const auto pattern : k_asset_scope_patterns) {
    std::string_view rest = pattern;
    const std::optional<fs::path>* base = nullptr;
    for (const auto& [variable, dir] : {std::pair{std::string_view("$APPDATA"), &data_dir},
                                         std::pair{std::string_view("$APPCACHE"), &cache_dir}}) {
      if (rest.starts_with(variable)) {
        base = dir;
        rest.remove_prefix(variable.size());
      }
    }
    constexpr std::string_view k_any = "/**";
    if (base == nullptr || !*base || !rest.ends_with(k_any)) continue;
    rest.remove_suffix(k_any.size());
    auto dir = **base;
    if (!rest.empty()) dir /= fs::path(std::string(rest.substr(1)));
    entries_.push_back(entry_for(dir, true));
  }
}

base::Result<void, std::string> AssetScopeMatcher::allow_directory_tree(const fs::path& dir) {
  if (!dir.is_absolute()) return base::fail("not an absolute path: " + dir.string());
  add(entry_for(dir, true));
  return {};
}

base::Result<void, std::string> AssetScopeMatcher::allow_file(const fs::path& file) {
  if (!file.is_absolute()) return base::fail("not an absolute path: " + file.string());
  add(entry_for(file, false));
  return {};
}

void AssetScopeMatcher::add(Entry entry) {
  // The same drop repeated must not grow the list without bound.
  std::lock_guard lock(mutex_);
  for (const auto& known : entries_)
    if (known.tree == entry.tree && known.path == entry.path) return;
  entries_.push_back(std::move(entry));
}

bool AssetScopeMatcher::allows(const fs::path& path) const {
  if (!path.is_absolute()) return false;
  std::error_code ec;
  const auto canonical = fs::canonical(path, ec);
  if (ec) return false;
  std::lock_guard lock(mutex_);
  for (const auto& entry : entries_) {
    if (entry.tree ? strictly_below(canonical, entry.path) : canonical == entry.path) return true;
  }
  return false;
}

}  // namespace platform::gtk
