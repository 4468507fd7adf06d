#pragma once
// The files and folders the photographer chose during this run; each becomes
// a root that interface paths may lie under.
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace lib {

/// Canonical paths in order of first registration, at most `k_capacity`,
/// never written to disk. Safe to use from several threads at once.
class PickedRoots {
 public:
  static constexpr std::size_t k_capacity = 256;

  /// Canonicalises `path` and lists it unless it is listed already (it then
  /// keeps its place); a full list first drops its oldest entry. Returns the
  /// canonical path, or none (with a warning, list unchanged) when `path`
  /// cannot be canonicalised.
  std::optional<std::filesystem::path> register_path(const std::filesystem::path& path);

  /// A copy of the list, oldest first.
  std::vector<std::filesystem::path> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::filesystem::path> roots_;
};

}  // namespace lib
