/*
 * Tracks, per path, how many manifests this process has open and which file last passed
 * verification, and moves a corrupt file aside when nobody else holds it. Acquiring raises a
 * count, and the returned guard's destructor lowers it. The quarantine reads that count under the
 * same mutex, so opens and renames cannot interleave. Paths are compared as given, so two
 * spellings of one file are counted apart.
 */
#include "cache/manifest/open_registry.hpp"

#include <sys/stat.h>

#include <limits>
#include <utility>

#include "cache/manifest/foreign_lock.hpp"
#include "cache/manifest/schema.hpp"

namespace cache::manifest::open_registry {

// The moved-from guard loses its registry pointer, so its destructor releases nothing and the
// count drops once.
OpenGuard::OpenGuard(OpenGuard&& other) noexcept
    : path_(std::move(other.path_)), registry_(std::exchange(other.registry_, nullptr)) {}

OpenGuard::~OpenGuard() {
  if (registry_ != nullptr) registry_->release(path_);
}

OpenGuard OpenManifests::acquire(const std::filesystem::path& path) {
  {
    std::lock_guard lock(mutex_);
    auto& count = counts_[path];
    // The count saturates instead of wrapping to zero, which would make a busy file look unheld.
    if (count < std::numeric_limits<std::size_t>::max()) ++count;
  }
  return OpenGuard(path, *this);
}

void OpenManifests::release(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  const auto found = counts_.find(path);
  if (found == counts_.end()) return;
  // The last release erases the entry, so the map holds just the paths that are open: a count of 2
  // becomes 1, then disappears.
  if (found->second <= 1)
    counts_.erase(found);
  else
    --found->second;
}

std::size_t OpenManifests::count(const std::filesystem::path& path) const {
  std::lock_guard lock(mutex_);
  const auto found = counts_.find(path);
  return found == counts_.end() ? 0 : found->second;
}

base::Result<std::optional<std::filesystem::path>, ManifestError> OpenManifests::quarantine_if_sole_holder(
    const std::filesystem::path& path) {
  // Held until the rename is done. An open in another thread has to acquire first, so it is either
  // already counted here or waits.
  std::lock_guard lock(mutex_);
  const auto found = counts_.find(path);
  // The caller's own guard accounts for a count of 1; 2 or more means another holder. The caller
  // must have closed its connection already, or the probe finds its descriptor and refuses.
  if (found != counts_.end() && found->second >= 2) return std::optional<std::filesystem::path>();
  // This process has no other connection on the file; another process may.
  // Renaming a file it is writing would split its work between two names,
  // so the file moves only while an exclusive probe lock keeps others out.
  auto probe = foreign_lock::lock_out_other_processes(path);
  if (!probe) return base::fail(ManifestError(std::move(probe).error()));
  // The probe lives to the end of the function, so its locks cover the rename.
  if (!*probe) return std::optional<std::filesystem::path>();
  auto destination = schema::quarantine_corrupt_manifest(path);
  if (!destination) return base::fail(std::move(destination).error());
  return std::optional<std::filesystem::path>(std::move(destination).value());
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // dev_t may be signed on some platforms; widen it with its sign.
  return FileIdentity{static_cast<std::uint64_t>(static_cast<std::int64_t>(info.st_dev)),
                      static_cast<std::uint64_t>(info.st_ino)};
}

// The outer optional is empty when the path has no entry; an empty inner one means it was verified
// while its identity could not be read.
std::optional<std::optional<FileIdentity>> VerifiedManifests::lookup(const std::filesystem::path& path) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(path);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

void VerifiedManifests::insert(const std::filesystem::path& path, std::optional<FileIdentity> identity) {
  std::lock_guard lock(mutex_);
  entries_[path] = identity;
}

void VerifiedManifests::remove(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  entries_.erase(path);
}

OpenManifests& open_manifests() {
  static auto* table = new OpenManifests();  // never destroyed: guards may outlive static teardown
  return *table;
}

VerifiedManifests& verified_manifests() {
  static auto* table = new VerifiedManifests();
  return *table;
}

std::mutex& first_open_lock() {
  static auto* lock = new std::mutex();
  return *lock;
}

}  // namespace cache::manifest::open_registry
