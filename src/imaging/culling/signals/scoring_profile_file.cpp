// Reads a profile file the user chose.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"

namespace imaging::culling::signals {
namespace {

// A profile is a few kilobytes of text; the cap keeps a wrong pick (a video,
// a device file) from being read into memory whole.
constexpr std::size_t k_max_profile_bytes = 1 << 20;

base::Failure<errors::ScoringProfileError> io_failure(const std::filesystem::path& path, const std::string& why) {
  return base::fail(errors::ScoringProfileError{errors::ScoringProfileErrorKind::Io, path.string() + ": " + why});
}

std::string os_error(int err) { return std::strerror(err) + std::string(" (os error ") + std::to_string(err) + ")"; }

}  // namespace

ScoringProfileResult load_profile_from_path(const std::filesystem::path& path) {
  const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return io_failure(path, os_error(errno));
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
