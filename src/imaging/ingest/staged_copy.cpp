/*
 * Streams a source file into a temporary inside the staging folder, hashing each chunk as it is
 * written, and only then looks for a final name. `stage_copy` opens the folder once and hands that
 * descriptor to its helpers, so the temporary, the name tests and the folder sync all refer to the
 * same directory. `create_temporary` prefers an unnamed file and falls back to a named one, and
 * `place` picks its method by the kind it got. A taken name is not an error: `holds_content`
 * decides whether the file there can stand in for the copy or the next candidate is tried.
 */
#include "imaging/ingest/staged_copy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <span>
#include <utility>

#include "base/io_error.hpp"
#include "base/unique_fd.hpp"
#include "hashing/file_hash.hpp"

namespace imaging::ingest::staged_copy {
namespace {

namespace fs = std::filesystem;
using errors::ImagingError;

ImagingError os_error(int err) { return ImagingError(base::IoError::from_errno(err)); }

// Tries again when a signal interrupts the open. The cause of a failure stays in errno, so callers
// must read it before making another system call.
int retry_open_at(int dir, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(dir, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The file being written before it has a final name. A named temporary is
// removed when the guard goes, unless it was renamed onto its final name; an
// anonymous one vanishes with its descriptor.
class Temporary {
 public:
  Temporary(int dir, base::UniqueFd fd, std::string name) : dir_(dir), fd_(std::move(fd)), name_(std::move(name)) {}
  // The moved-from guard must end with an empty name; otherwise its destructor would unlink the
  // file the new guard now owns.
  Temporary(Temporary&& other) noexcept
      : dir_(other.dir_), fd_(std::move(other.fd_)), name_(std::exchange(other.name_, std::string())) {}
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  Temporary& operator=(Temporary&&) = delete;
  ~Temporary() {
    if (!name_.empty()) (void)::unlinkat(dir_, name_.c_str(), 0);
  }
  int fd() const { return fd_.get(); }
  bool anonymous() const { return name_.empty(); }
  const std::string& name() const { return name_; }
  void renamed_away() { name_.clear(); }

 private:
  int dir_;
  base::UniqueFd fd_;
  std::string name_;
};

std::string random_hex() {
  std::random_device device;
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i) text.push_back(k_digits[device() % 16]);
  return text;
}

base::Result<Temporary, ImagingError> create_temporary(int dir) {
#ifdef O_TMPFILE
  // O_EXCL is left out on purpose of the flags: with O_TMPFILE it would forbid linking the file
  // into the folder later, which `place` depends on.
  const int anonymous = retry_open_at(dir, ".", O_TMPFILE | O_WRONLY, 0666);
  if (anonymous >= 0) return Temporary(dir, base::UniqueFd(anonymous), {});
  // These codes can mean that the kernel or file system has no anonymous files, so the named form
  // is tried. Other errors, such as a full disk, are returned.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return base::fail(os_error(errno));
#endif
  // O_EXCL turns a name collision into EEXIST, which draws a new random name; 16 collisions in a
  // row give up with that error.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = std::string(k_temp_prefix) + random_hex() + ".tmp";
    const int fd = retry_open_at(dir, name.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
    if (fd >= 0) return Temporary(dir, base::UniqueFd(fd), std::move(name));
    if (errno != EEXIST) return base::fail(os_error(errno));
  }
  return base::fail(os_error(EEXIST));
}

base::Result<void, base::IoError> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return base::fail(base::IoError::from_errno(errno));
    }
    // A write may take fewer bytes than asked: if 60 of 100 are written, the span moves on to the
    // last 40.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

// Gives the temporary the name `name` unless something bears it already:
// true when placed, false when the name is taken.
base::Result<bool, ImagingError> place(int dir, Temporary& temp, const std::string& name) {
  if (temp.anonymous()) {
    // An unnamed file has no path to link from, so its /proc entry is used; AT_SYMLINK_FOLLOW
    // makes the link point at the open file and not at the /proc symlink.
    const std::string proc_path = "/proc/self/fd/" + std::to_string(temp.fd());
    if (::linkat(AT_FDCWD, proc_path.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) return false;
    return base::fail(os_error(errno));
  }
  // The test for an existing file and the rename are one step in the kernel, so a file that
  // appears in the meantime is not overwritten.
  if (::renameat2(dir, temp.name().c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) {
    temp.renamed_away();
    return true;
  }
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return base::fail(os_error(errno));
  // No atomic no-replace rename here: a hard link never replaces either.
  if (::linkat(dir, temp.name().c_str(), dir, name.c_str(), 0) == 0) return true;  // the guard unlinks the temp
  if (errno == EEXIST) return false;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return base::fail(os_error(errno));
  // No hard links either (exFAT, FAT): reserve the name exclusively, then
  // rename onto the reservation, which is ours.
  const int reserved = retry_open_at(dir, name.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
  if (reserved < 0) {
    if (errno == EEXIST) return false;
    return base::fail(os_error(errno));
  }
  ::close(reserved);
  if (::renameat(dir, temp.name().c_str(), dir, name.c_str()) != 0) {
    // Saved first because the unlink that frees the reservation can change errno.
    const int err = errno;
    (void)::unlinkat(dir, name.c_str(), 0);
    return base::fail(os_error(err));
  }
  temp.renamed_away();
  return true;
}

// True when the regular file `name` holds exactly `size` bytes hashing to `sha256`.
bool holds_content(int dir, const std::string& name, off_t size, const std::string& sha256) {
  struct stat info {};
  // A symbolic link is judged as itself and so counts as other content. The size test spares
  // hashing files that cannot match, and a file that cannot be opened or read also counts as
  // different, which sends the caller to the next name.
  if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISREG(info.st_mode) || info.st_size != size) return false;
  const int fd = retry_open_at(dir, name.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return false;
  auto hashed = hashing::sha256_reader(base::UniqueFd(fd), [](std::span<const std::uint8_t>) {
    return base::Result<void, base::IoError>{};
  });
  return hashed && hashed.value() == sha256;
}

base::Result<void, ImagingError> sync_folder(int dir) {
  // EINVAL and EROFS are let through because some file systems cannot sync a folder; the copy then
  // counts as done without that step.
  if (::fsync(dir) != 0 && errno != EINVAL && errno != EROFS) return base::fail(os_error(errno));
  return {};
}

// "<stem>-<marker><extension>".
std::string marked_name(const std::string& file_name, std::string_view marker) {
  // Only the last extension is split off: "a.tar.gz" with marker "ab12cd34" becomes
  // "a.tar-ab12cd34.gz", and ".profile", which has none, becomes ".profile-ab12cd34".
  const std::string extension = fs::path(file_name).extension().string();
  const std::string stem = file_name.substr(0, file_name.size() - extension.size());
  return stem + "-" + std::string(marker) + extension;
}

}  // namespace

std::string disambiguated_name(const std::string& file_name, std::string_view sha256) {
  return marked_name(file_name, sha256.substr(0, 8));
}

base::Result<StagedFile, ImagingError> stage_copy(const fs::path& source, const fs::path& staging_folder,
                                                  const std::string& file_name) {
  // The name must be a single path component, since a slash or ".." would lead out of the staging
  // folder.
  if (file_name.empty() || file_name == "." || file_name == ".." || file_name.find('/') != std::string::npos)
    return base::fail(os_error(EINVAL));
  const int dir_fd = retry_open_at(AT_FDCWD, staging_folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd < 0) return base::fail(os_error(errno));
  // Declared before the temporary so that it is destroyed after it: the guard's unlink still needs
  // this descriptor.
  const base::UniqueFd dir(dir_fd);
  const int source_fd = retry_open_at(AT_FDCWD, source.c_str(), O_RDONLY);
  if (source_fd < 0) return base::fail(os_error(errno));
  base::UniqueFd source_file(source_fd);

  auto temp = create_temporary(dir.get());
  if (!temp) return base::fail(std::move(temp).error());
  off_t copied = 0;
  const int temp_fd = temp.value().fd();
  auto hashed = hashing::sha256_reader(std::move(source_file), [&](std::span<const std::uint8_t> chunk) {
    copied += static_cast<off_t>(chunk.size());
    return write_all(temp_fd, chunk);
  });
  if (!hashed) return base::fail(ImagingError(std::move(hashed).error()));
  // The bytes must reach the disk before a name points at them; the other way round, a crash could
  // leave a final name on incomplete data.
  if (::fdatasync(temp_fd) != 0) return base::fail(os_error(errno));
  const std::string sha256 = std::move(hashed).value();

  // The name itself, then the name marked with the content, then the whole hash.
  const std::string candidates[] = {file_name, disambiguated_name(file_name, sha256),
                                    marked_name(file_name, sha256)};
  for (const auto& candidate : candidates) {
    auto placed = place(dir.get(), temp.value(), candidate);
    if (!placed) return base::fail(std::move(placed).error());
    const bool created = placed.value();
    if (!created && !holds_content(dir.get(), candidate, copied, sha256)) continue;
    if (auto synced = sync_folder(dir.get()); !synced) {
      // Only a name made by this call is taken back; an identical file that was there before
      // stays.
      if (created) (void)::unlinkat(dir.get(), candidate.c_str(), 0);
      return base::fail(std::move(synced).error());
    }
    return StagedFile{sha256, staging_folder / candidate, created};
  }
  return base::fail(os_error(EEXIST));
}

void remove_leftovers(const fs::path& staging_folder) {
  std::error_code ec;
  for (fs::directory_iterator it(staging_folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A failed removal does not end the loop, because the increment that follows sets `ec` anew.
    if (name.starts_with(k_temp_prefix) && name.ends_with(".tmp")) fs::remove(it->path(), ec);
  }
}

}  // namespace imaging::ingest::staged_copy
