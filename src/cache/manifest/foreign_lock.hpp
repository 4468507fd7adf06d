#pragma once
// Keeps other processes' SQLite connections off a manifest file while it is
// moved aside.
#include <filesystem>
#include <optional>
#include <vector>

#include "base/io_error.hpp"
#include "base/result.hpp"

namespace cache::manifest::foreign_lock {

/// Exclusive locks on the byte ranges SQLite's default VFS locks, held until
/// destroyed.
class ExclusiveProbe {
 public:
  ExclusiveProbe() = default;
  ExclusiveProbe(ExclusiveProbe&& other) noexcept;
  ExclusiveProbe& operator=(ExclusiveProbe&&) = delete;
  ExclusiveProbe(const ExclusiveProbe&) = delete;
  ExclusiveProbe& operator=(const ExclusiveProbe&) = delete;
  ~ExclusiveProbe();

 private:
  friend base::Result<std::optional<ExclusiveProbe>, base::IoError> lock_out_other_processes(
      const std::filesystem::path& database);
  std::vector<int> fds_;
};

/// Takes write locks on the database's lock bytes and, when the file exists,
/// on the "-shm" file's lock bytes. None when another process holds any of
/// them (a connection that is open there, reading or writing), or when this
/// process itself still has a descriptor on either file; an I/O error when a
/// file cannot be opened or locked for another reason. A missing database
/// needs no lock: the probe is granted.
///
/// Closing a descriptor drops every POSIX lock the process holds on that
/// file, so the probe opens none while the process has the file open
/// elsewhere: it answers none instead.
base::Result<std::optional<ExclusiveProbe>, base::IoError> lock_out_other_processes(
    const std::filesystem::path& database);

}  // namespace cache::manifest::foreign_lock
