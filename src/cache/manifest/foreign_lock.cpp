#include "cache/manifest/foreign_lock.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace cache::manifest::foreign_lock {

namespace {

// SQLite's default unix VFS takes its database locks on the bytes from the
// pending byte (1 GiB) on: pending, reserved, then the 510-byte shared
// range. Every connection that has the file open in WAL mode also keeps a
// read lock on the "-shm" file's dead-man-switch byte (128), after the eight
// WAL lock bytes starting at 120.
constexpr off_t k_db_lock_start = 0x40000000;
constexpr off_t k_db_lock_length = 512;
constexpr off_t k_shm_lock_start = 120;
constexpr off_t k_shm_lock_length = 9;

enum class Outcome { Locked, HeldElsewhere, Missing };

// Whether a descriptor of this process already refers to the file. Such a
// descriptor belongs to a connection opened outside the open registry (under
// another spelling of the path, or directly), whose POSIX locks would all be
// dropped the moment the probe closes its own descriptor on the same file.
bool open_in_this_process(const struct stat& file) {
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return false;
  const int own = ::dirfd(fds);
  bool found = false;
  while (const dirent* entry = ::readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    struct stat info {};
    if (::fstat(static_cast<int>(fd), &info) == 0 && info.st_dev == file.st_dev && info.st_ino == file.st_ino) {
      found = true;
      break;
    }
  }
  ::closedir(fds);
  return found;
}

// Open-file-description locks conflict with the POSIX locks SQLite takes in
// other processes (and in this one), and are owned by this descriptor alone.
base::Result<Outcome, base::IoError> lock_range(const std::filesystem::path& file, off_t start, off_t length,
                                                std::vector<int>& fds) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    if (errno == ENOENT) return Outcome::Missing;
    return base::fail(base::IoError::from_errno(errno));
  }
  if (open_in_this_process(info)) return Outcome::HeldElsewhere;
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Outcome::Missing;
    return base::fail(base::IoError::from_errno(errno));
  }
  fds.push_back(fd);
  struct flock request {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  request.l_start = start;
  request.l_len = length;
  request.l_pid = 0;
  int rc;
  do {
    rc = ::fcntl(fd, F_OFD_SETLK, &request);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return Outcome::Locked;
  if (errno == EAGAIN || errno == EACCES) return Outcome::HeldElsewhere;
  return base::fail(base::IoError::from_errno(errno));
}

}  // namespace

ExclusiveProbe::ExclusiveProbe(ExclusiveProbe&& other) noexcept : fds_(std::move(other.fds_)) { other.fds_.clear(); }

ExclusiveProbe::~ExclusiveProbe() {
  for (const int fd : fds_) ::close(fd);
}

base::Result<std::optional<ExclusiveProbe>, base::IoError> lock_out_other_processes(
    const std::filesystem::path& database) {
  ExclusiveProbe probe;
  auto db = lock_range(database, k_db_lock_start, k_db_lock_length, probe.fds_);
  if (!db) return base::fail(std::move(db).error());
  if (*db == Outcome::HeldElsewhere) return std::optional<ExclusiveProbe>();
  if (*db == Outcome::Missing) return std::optional<ExclusiveProbe>(std::move(probe));
  std::filesystem::path shm = database;
  shm += "-shm";
  auto shared_memory = lock_range(shm, k_shm_lock_start, k_shm_lock_length, probe.fds_);
  if (!shared_memory) return base::fail(std::move(shared_memory).error());
  if (*shared_memory == Outcome::HeldElsewhere) return std::optional<ExclusiveProbe>();
  return std::optional<ExclusiveProbe>(std::move(probe));
}

}  // namespace cache::manifest::foreign_lock
