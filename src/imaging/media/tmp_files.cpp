#include "imaging/media/tmp_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "base/utf8.hpp"
#include "imaging/media/jpeg_codec.hpp"
#include "imaging/media/path_parts.hpp"

namespace imaging::media {
namespace {

constexpr int k_thumbnail_quality = 75;

std::atomic<std::uint64_t> g_tmp_counter{0};

// Writes everything or reports the first failure.
base::Result<void, base::IoError> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return base::fail(base::IoError::from_errno(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const auto error = n < 0 ? base::IoError::from_errno(errno) : base::IoError::other("failed to write whole buffer");
      ::close(fd);
      return base::fail(error);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return base::fail(base::IoError::from_errno(errno));
  return {};
}

base::Result<void, base::IoError> rename_onto(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const auto error = base::IoError::from_errno(errno);
    ::unlink(from.c_str());
    return base::fail(error);
  }
  return {};
}

}  // namespace

std::filesystem::path unique_tmp_sibling(const std::filesystem::path& target) {
  const auto& text = target.native();
  const auto name = path_parts::file_name(text);
  const std::string shown = name ? base::utf8_lossy(*name) : std::string("cache");
  const std::uint64_t n = g_tmp_counter.fetch_add(1, std::memory_order_relaxed);
  const std::string tmp_name = shown + "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
  if (!name) return target / tmp_name;
  return std::filesystem::path(std::string(path_parts::parent(text).value_or(""))) / tmp_name;
}

base::Result<void, base::IoError> write_bytes_atomic(const std::filesystem::path& target,
                                                     std::span<const std::uint8_t> bytes) {
  const auto tmp = unique_tmp_sibling(target);
  if (auto written = write_file(tmp, bytes); !written) return written;
  return rename_onto(tmp, target);
}

base::Result<void, errors::ImagingError> write_via_tmp(const std::filesystem::path& target, const Image& image) {
  const auto tmp = unique_tmp_sibling(target);
  auto encoded = jpeg::encode(image, k_thumbnail_quality);
  if (!encoded) return base::fail(errors::ImagingError(errors::ImagingError::ImageCodec{encoded.error()}));
  if (auto written = write_file(tmp, encoded.value()); !written) {
    ::unlink(tmp.c_str());
    return base::fail(errors::ImagingError(errors::ImagingError::ImageCodec{written.error().message()}));
  }
  if (auto renamed = rename_onto(tmp, target); !renamed) return base::fail(errors::ImagingError(renamed.error()));
  return {};
}

}  // namespace imaging::media
