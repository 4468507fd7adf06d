#include "platform/gtk/asset_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.hpp"

namespace platform::gtk {

base::Result<std::string, std::string> read_asset_file(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO without a writer returns at once;
  // it has no effect on a regular file's reads.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return base::fail("cannot open the file: " + std::string(std::strerror(errno)));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return base::fail("cannot read the file: " + std::string(std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return base::fail(std::string("not a regular file"));
  if (static_cast<std::uint64_t>(info.st_size) > k_max_asset_bytes)
    return base::fail("the file is larger than " + std::to_string(k_max_asset_bytes) + " bytes");
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::fail("cannot read the file: " + std::string(std::strerror(errno)));
    if (n == 0) break;  // the file shrank while it was read
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace platform::gtk
