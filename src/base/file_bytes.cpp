#include "base/file_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  // Sized from the file and read in place; then whatever a file without a
  // size, or one that grew, still holds, a chunk at a time and never past
  // the limit (the end is found without growing the buffer).
  Buffer bytes(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0, 0);
  const auto read_into = [&fd](char* at, std::size_t room) -> Result<std::size_t, IoError> {
    for (;;) {
      const ssize_t n = ::read(fd.get(), at, room);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return fail(IoError::from_errno(errno));
    }
  };
  std::size_t got = 0;
  while (got < bytes.size()) {
    auto n = read_into(reinterpret_cast<char*>(bytes.data()) + got, bytes.size() - got);
    if (!n) return fail(std::move(n).error());
    if (n.value() == 0) break;
    got += n.value();
  }
  bytes.resize(got);
  for (char more[64 * 1024];;) {
    auto n = read_into(more, sizeof more);
    if (!n) return fail(std::move(n).error());
    if (n.value() == 0) break;
    if (n.value() > max_bytes - bytes.size()) return fail(IoError::from_errno(EFBIG));
    bytes.insert(bytes.end(), more, more + n.value());
  }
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
