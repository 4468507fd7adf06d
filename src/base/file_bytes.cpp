#include "base/file_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/unique_fd.hpp"

namespace base {

namespace {

template <typename Buffer>
Result<Buffer, IoError> read_bounded(const std::filesystem::path& path, std::size_t max_bytes) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(IoError::from_errno(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(IoError::from_errno(errno));
  if (info.st_size > 0 && static_cast<std::uint64_t>(info.st_size) > max_bytes) return fail(IoError::from_errno(EFBIG));
  // Sized from the file, then read in place; one byte more than the size
  // is asked for so a file that grew is noticed.
  Buffer bytes(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0, 0);
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() >= max_bytes) {
        char probe = 0;
        ssize_t n;
        do n = ::read(fd.get(), &probe, 1);
        while (n < 0 && errno == EINTR);
        if (n < 0) return fail(IoError::from_errno(errno));
        if (n == 0) break;
        return fail(IoError::from_errno(EFBIG));
      }
      const std::size_t room = std::max<std::size_t>(bytes.size() / 2, 64 * 1024);
      bytes.resize(std::min(max_bytes, bytes.size() + room));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(IoError::from_errno(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

Result<std::vector<std::uint8_t>, IoError> read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes) {
  return read_bounded<std::vector<std::uint8_t>>(path, max_bytes);
}

Result<std::string, IoError> read_file_text(const std::filesystem::path& path, std::size_t max_bytes) {
  return read_bounded<std::string>(path, max_bytes);
}

}  // namespace base
