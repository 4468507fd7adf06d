#pragma once
// One open connection to one engagement's manifest file. Opened per
// operation, used by one thread, never shared. What can be read and written
// through it lives per area beside this file (`photos.hpp`, `buckets.hpp`,
// `engagement_state.hpp`, ...): free functions in a namespace named after
// their file, taking the open manifest first, so that a new operation
// recompiles only its callers.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "base/result.hpp"
#include "cache/manifest/open_registry.hpp"
#include "cache/sqlite/connection.hpp"
#include "errors/manifest_error.hpp"

namespace cache::manifest {

using errors::ManifestError;

/// What an open does with a file whose integrity check fails.
enum class OnCorrupt : std::uint8_t {
  /// Move it aside (unless another connection holds it) and report
  /// `Corrupt`: the open of a command, which tells the photographer.
  Quarantine,
  /// Leave it where it is and report a `Sqlite` corruption error: the open
  /// of background work that nobody watches, so that the engagement's next
  /// command still meets the file, reports it and moves it aside.
  LeaveInPlace,
};

class Manifest {
 public:
  /// Opens (creating when missing) the manifest at `path`, whose folder must
  /// exist. The first open of a file in this run checks its integrity,
  /// switches it to WAL and migrates it to the latest schema; a corrupt file
  /// is dealt with as `on_corrupt` says. Later opens of the same unchanged
  /// file take a fast path.
  static base::Result<Manifest, ManifestError> open(const std::filesystem::path& path,
                                                    OnCorrupt on_corrupt = OnCorrupt::Quarantine);

  /// A private manifest at the latest schema that lives only in memory.
  static base::Result<Manifest, ManifestError> open_in_memory();

  Manifest(Manifest&&) noexcept = default;
  Manifest& operator=(Manifest&&) = delete;
  Manifest(const Manifest&) = delete;
  Manifest& operator=(const Manifest&) = delete;
  ~Manifest() = default;

  /// The connection every per-area operation runs its statements on.
  const sqlite::Connection& connection() const { return connection_; }

 private:
  Manifest(std::optional<open_registry::OpenGuard> guard, sqlite::Connection connection)
      : guard_(std::move(guard)), connection_(std::move(connection)) {}

  // Declared first so that it is destroyed last: the connection closes
  // before the open count drops.
  std::optional<open_registry::OpenGuard> guard_;
  sqlite::Connection connection_;
};

}  // namespace cache::manifest
