#include "imaging/media/preview_source.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "imaging/media/orientation_probe.hpp"

namespace imaging::media {
namespace {

constexpr std::uint64_t k_max_candidate_bytes = 67'108'864;

base::Result<std::vector<std::uint8_t>, ImagingError> read_range(const std::filesystem::path& path,
                                                                 const PreviewCandidate& candidate) {
  if (candidate.length > k_max_candidate_bytes)
    return base::fail(ImagingError(ImagingError::RawDecode{"read of " + std::to_string(candidate.length) +
                                                           " bytes exceeds the " +
                                                           std::to_string(k_max_candidate_bytes) + " cap"}));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::fail(ImagingError(base::IoError::from_errno(errno)));
  std::vector<std::uint8_t> bytes(candidate.length);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + filled, bytes.size() - filled,
                              static_cast<off_t>(candidate.offset + filled));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : 0;
      ::close(fd);
      if (err != 0) return base::fail(ImagingError(base::IoError::from_errno(err)));
      return base::fail(ImagingError(base::IoError::other("failed to fill whole buffer")));
    }
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

const PreviewSource& default_preview_source() {
  // The container inspector is wired in here. Until then every inspection
  // fails, which sends RAW files to the platform renderer.
  static const PreviewSource source{
      [](const std::filesystem::path&) -> base::Result<PreviewScan, ImagingError> {
        return base::fail(ImagingError(ImagingError::RawDecode{"unrecognised RAW container"}));
      },
      read_range,
      probe_file_orientation,
  };
  return source;
}

}  // namespace imaging::media
