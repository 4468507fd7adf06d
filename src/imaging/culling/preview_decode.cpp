#include "imaging/culling/preview_decode.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "base/io_error.hpp"
#include "base/unique_fd.hpp"
#include "imaging/media/image_decode.hpp"
#include "imaging/media/jpeg_codec.hpp"

namespace imaging::culling {
namespace {

// A preview is a few hundred kilobytes; a file larger than anything the
// decoder would accept is refused before it is read into memory.
constexpr std::uint64_t k_max_preview_bytes = media::jpeg::k_max_decode_bytes;

base::Result<std::vector<std::uint8_t>, std::string> read_preview(const std::filesystem::path& path) {
  const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return base::fail(base::IoError::from_errno(errno).message());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return base::fail(base::IoError::from_errno(errno).message());
  if (static_cast<std::uint64_t>(info.st_size) > k_max_preview_bytes)
    return base::fail(std::string("preview file is larger than any image the decoder accepts"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::fail(base::IoError::from_errno(errno).message());
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > k_max_preview_bytes)
      return base::fail(std::string("preview file is larger than any image the decoder accepts"));
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

}  // namespace

base::Result<media::Image, std::string> decode_preview(const std::filesystem::path& path) {
  const auto format = media::format_for_path(path);
  if (!format) return base::fail(std::string("the image format could not be determined"));
  auto bytes = read_preview(path);
  if (!bytes) return base::fail(std::move(bytes).error());
  auto decoded = media::decode_image(bytes.value(), *format);
  if (!decoded) return base::fail(std::move(decoded).error());
  return std::move(decoded).value().image;
}

}  // namespace imaging::culling
