#include "imaging/edit_bridge/file_clone.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/atomic_file.hpp"
#include "base/unique_fd.hpp"
#include "imaging/edit_bridge/fs_kind.hpp"

namespace imaging::edit_bridge {
namespace {

namespace fs = std::filesystem;
using errors::ImagingError;

ImagingError os_failure(int err) { return ImagingError(io_error(std::error_code(err, std::generic_category()))); }

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_write_copy(int in, int out) {
  char buffer[256 * 1024];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!write_all(out, buffer, static_cast<std::size_t>(n))) return false;
  }
}

// A clone shares extents copy-on-write; the kernel's copy does the same on
// file systems that can, and otherwise copies without a trip through user
// space. Either way a write to the copy never reaches the source.
bool copy_contents(int in, int out) {
  if (::ioctl(out, FICLONE, in) == 0) return true;
  for (;;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    break;
  }
  // copy_file_range may have copied a part before refusing: start over.
  if (::lseek(in, 0, SEEK_SET) != 0 || ::ftruncate(out, 0) != 0 || ::lseek(out, 0, SEEK_SET) != 0) return false;
  return read_write_copy(in, out);
}

// False with errno EEXIST when `to` exists; never replaces it.
bool rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  (void)::unlink(from.c_str());
  return true;
}

}  // namespace

base::Result<void, ImagingError> copy_or_reflink(const fs::path& source, const fs::path& destination) {
  struct stat present {};
  if (::stat(destination.c_str(), &present) == 0) return {};

  const base::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return base::fail(os_failure(errno));
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) return base::fail(os_failure(errno));
  if (!S_ISREG(info.st_mode)) return base::fail(os_failure(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));

  const auto temp = base::temp_sibling(destination);
  (void)::unlink(temp.c_str());
  base::UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out) return base::fail(os_failure(errno));
  auto discard = [&temp](int err) {
    (void)::unlink(temp.c_str());
    return base::fail(os_failure(err));
  };
  if (!copy_contents(in.get(), out.get())) return discard(errno);
  if (::fchmod(out.get(), info.st_mode & 07777) != 0) return discard(errno);
  if (::close(out.release()) != 0) return discard(errno);
  if (!rename_no_replace(temp, destination)) {
    const int err = errno;
    (void)::unlink(temp.c_str());
    // Another export of the same engagement placed it first.
    if (err == EEXIST) return {};
    return base::fail(os_failure(err));
  }
  return {};
}

}  // namespace imaging::edit_bridge
