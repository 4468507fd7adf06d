#pragma once
// The process-wide tables that make opening a manifest cheap after its first
// verification, and safe to quarantine.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "base/result.hpp"
#include "errors/manifest_error.hpp"

namespace cache::manifest::open_registry {

using errors::ManifestError;

class OpenManifests;

/// One counted connection of this process on a path; destroying it undoes
/// the count.
class OpenGuard {
 public:
  OpenGuard(OpenGuard&& other) noexcept;
  OpenGuard& operator=(OpenGuard&&) = delete;
  OpenGuard(const OpenGuard&) = delete;
  OpenGuard& operator=(const OpenGuard&) = delete;
  ~OpenGuard();

  const std::filesystem::path& path() const { return path_; }

 private:
  friend class OpenManifests;
  OpenGuard(std::filesystem::path path, OpenManifests& registry) : path_(std::move(path)), registry_(&registry) {}
  std::filesystem::path path_;
  OpenManifests* registry_;  // null once moved from
};

/// How many connections of this process are open on each path. Paths are
/// compared component by component as given, never resolved on disk.
class OpenManifests {
 public:
  OpenManifests() = default;
  OpenManifests(const OpenManifests&) = delete;
  OpenManifests& operator=(const OpenManifests&) = delete;

  /// Counts one more connection on `path` (saturating).
  OpenGuard acquire(const std::filesystem::path& path);

  /// Quarantines `path` unless another connection holds it: none when this
  /// process counts two or more connections on it, or when another process
  /// holds SQLite's locks on the file; otherwise the quarantine destination.
  /// The count test, the lock probe and the rename happen under this
  /// table's mutex, so no connection of this process can start in between.
  base::Result<std::optional<std::filesystem::path>, ManifestError> quarantine_if_sole_holder(
      const std::filesystem::path& path);

  /// The current count on `path` (0 without an entry).
  std::size_t count(const std::filesystem::path& path) const;

 private:
  friend class OpenGuard;
  void release(const std::filesystem::path& path);

  mutable std::mutex mutex_;
  std::map<std::filesystem::path, std::size_t> counts_;
};

/// The (device, inode) pair of a file; two reads naming the same pair saw the
/// same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// The identity of the file at `path`, or none when its metadata cannot be
/// read.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

/// The paths fully verified during this run, each with the identity of the
/// file that was verified (none when it could not be read).
class VerifiedManifests {
 public:
  VerifiedManifests() = default;
  VerifiedManifests(const VerifiedManifests&) = delete;
  VerifiedManifests& operator=(const VerifiedManifests&) = delete;

  /// Whether `path` has an entry, and its stored identity.
  std::optional<std::optional<FileIdentity>> lookup(const std::filesystem::path& path) const;
  void insert(const std::filesystem::path& path, std::optional<FileIdentity> identity);
  void remove(const std::filesystem::path& path);

 private:
  mutable std::mutex mutex_;
  std::map<std::filesystem::path, std::optional<FileIdentity>> entries_;
};

/// The process's table of open connections, created empty on first use.
OpenManifests& open_manifests();
/// The process's table of verified files, created empty on first use.
VerifiedManifests& verified_manifests();
/// Serialises full verification and migration within the process. Taken
/// before `open_manifests()`'s mutex, never after it.
std::mutex& first_open_lock();

}  // namespace cache::manifest::open_registry
