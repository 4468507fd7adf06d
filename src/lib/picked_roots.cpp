#include "lib/picked_roots.hpp"

#include <algorithm>

#include "base/canonical_path.hpp"
#include "logging/log.hpp"

namespace lib {

std::optional<std::filesystem::path> PickedRoots::register_path(const std::filesystem::path& path) {
  // Resolving touches the file system and may be slow; it stays outside the
  // lock so that guards on other threads are not held up.
  auto canonical = base::canonical_path(path);
  if (!canonical) {
    LF_WARN("lumenfold_photographer_lib::commands::ipc_path", "ignoring picked path that could not be resolved");
    return std::nullopt;
  }
  const std::lock_guard lock(mutex_);
  if (std::find(roots_.begin(), roots_.end(), *canonical) != roots_.end()) return canonical;
  if (roots_.size() >= k_capacity) roots_.pop_front();
  roots_.push_back(*canonical);
  return canonical;
}

std::vector<std::filesystem::path> PickedRoots::snapshot() const {
  const std::lock_guard lock(mutex_);
  return {roots_.begin(), roots_.end()};
}

}  // namespace lib
