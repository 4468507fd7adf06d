// Reads a profile file the user chose. The path may name anything: a pipe
// or a device must neither stall the reader nor feed it without end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"

namespace imaging::culling::signals {
namespace {

base::Failure<errors::ScoringProfileError> io_failure(const std::filesystem::path& path, const std::string& why) {
  return base::fail(errors::ScoringProfileError{errors::ScoringProfileErrorKind::Io, path.string() + ": " + why});
}

std::string os_error(int err) { return std::strerror(err) + std::string(" (os error ") + std::to_string(err) + ")"; }

}  // namespace

ScoringProfileResult load_profile_from_path(const std::filesystem::path& path) {
  // Non-blocking, so that opening a pipe without a writer returns at once;
  // what was opened is then looked at before a byte is read. Symbolic links
  // are followed: a profile kept elsewhere and linked is a regular file all
  // the same.
  const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return io_failure(path, os_error(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return io_failure(path, os_error(errno));
  if (S_ISDIR(info.st_mode)) return io_failure(path, os_error(EISDIR));
  if (!S_ISREG(info.st_mode)) return io_failure(path, "not a regular file");
  std::string text;
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return io_failure(path, os_error(errno));
    }
    if (got == 0) break;
    if (text.size() + static_cast<std::size_t>(got) > k_max_profile_bytes)
      return io_failure(path, "file is larger than " + std::to_string(k_max_profile_bytes) + " bytes");
    text.append(chunk, static_cast<std::size_t>(got));
  }
  if (!base::is_valid_utf8(text)) return io_failure(path, "stream did not contain valid UTF-8");
  return parse_toml(text);
}

}  // namespace imaging::culling::signals
