#include "corpus/thumbnail_source.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "base/io_error.hpp"
#include "base/utf8.hpp"
#include "imaging/media/byte_source.hpp"
#include "imaging/media/exif/container.hpp"
#include "imaging/media/formats.hpp"
#include "imaging/media/image_decode.hpp"
#include "imaging/media/orientation.hpp"
#include "imaging/media/raw_preview.hpp"
#include "logging/log.hpp"

namespace corpus {
namespace {

using errors::ImagingError;
using imaging::media::Image;

constexpr const char* k_target = "imaging::thumbnails";

ImagingError codec_error(std::string text) { return ImagingError(ImagingError::ImageCodec{std::move(text)}); }

base::Result<std::vector<std::uint8_t>, ImagingError> read_bytes(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::fail(codec_error(base::IoError::from_errno(errno).message()));
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const auto error = base::IoError::from_errno(errno);
      ::close(fd);
      return base::fail(codec_error(error.message()));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

// 1 (as stored) when the file or its EXIF cannot be read.
std::uint8_t file_orientation(const std::filesystem::path& path) {
  auto file = imaging::media::FileSource::open(path);
  if (!file) {
    LF_DEBUG(k_target, "EXIF orientation: open failed for " + base::display_path(path) + ": " + file.error().message());
    return 1;
  }
  auto exif = imaging::media::exif::read_container(file.value());
  if (!exif) {
    LF_DEBUG(k_target, "EXIF orientation: parse failed for " + base::display_path(path) + ": " + exif.error().message());
    return 1;
  }
  return imaging::media::exif::orientation(exif.value()).value_or(1);
}

}  // namespace

base::Result<Image, ImagingError> load_image_for_thumbnail(const std::filesystem::path& path) {
  if (imaging::media::formats::has_extension_in(path, imaging::media::formats::RAW_EXTENSIONS)) {
    LF_DEBUG(k_target, "routing RAW input through raw_decode: " + base::display_path(path));
    return imaging::media::raw_decode::extract_raw_preview(path, nullptr);
  }
  const auto format = imaging::media::format_for_path(path);
  if (!format) return base::fail(codec_error("the image format could not be determined"));
  auto bytes = read_bytes(path);
  if (!bytes) return base::fail(std::move(bytes).error());
  auto decoded = imaging::media::decode_image(bytes.value(), *format);
  if (!decoded) return base::fail(codec_error(decoded.error()));
  return imaging::media::apply_orientation(std::move(decoded.value().image), file_orientation(path));
}

}  // namespace corpus
