/*
 * Loads a photo as upright pixels, choosing the route by file extension. RAW files go to the
 * preview extractor; others are read into memory, decoded and turned by their EXIF orientation.
 * The derivative loader shares the RAW route with the thumbnail loader, but otherwise hands the
 * decoder a minimum size so that it may decode smaller. Read and decode failures are returned as
 * errors, whereas an unreadable orientation is only logged.
 */
#include "corpus/thumbnail_source.hpp"


#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "base/io_error.hpp"
#include "base/utf8.hpp"
#include "imaging/media/byte_source.hpp"
#include "imaging/media/exif/container.hpp"
#include "base/file_bytes.hpp"
#include "imaging/media/jpeg_codec.hpp"
#include "imaging/media/formats.hpp"
#include "imaging/media/image_decode.hpp"
#include "imaging/media/orientation.hpp"
#include "imaging/media/previews.hpp"
#include "imaging/media/raw_preview.hpp"
#include "imaging/media/thumbnails.hpp"
#include "logging/log.hpp"

namespace corpus {
namespace {

using errors::ImagingError;
using imaging::media::Image;
using imaging::media::Size;

constexpr const char* k_target = "imaging::thumbnails";

// Read failures, unknown formats and decoder messages share this one error kind, so only the text
// tells them apart.
ImagingError codec_error(std::string text) { return ImagingError(ImagingError::ImageCodec{std::move(text)}); }

base::Result<std::vector<std::uint8_t>, ImagingError> read_bytes(const std::filesystem::path& path) {
  // The JPEG decoder's byte limit applies here to every format that is not RAW.
  auto bytes = base::read_file_bytes(path, imaging::media::jpeg::k_max_decode_bytes);
  if (!bytes) return base::fail(codec_error(bytes.error().message()));
  return std::move(bytes).value();
}

// 1 (as stored) when the file or its EXIF cannot be read.
std::uint8_t file_orientation(const std::filesystem::path& path) {
  // The file is opened a second time for its EXIF, independently of the bytes the callers have
  // already read.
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

// The smallest stored-frame size that still yields both derivatives of a
// photo whose EXIF orientation is `orientation`: each side the larger of
// the preview's and the thumbnail's, turned back to the frame's axes.
Size derivative_minimum(Size frame, std::uint8_t orientation) {
  // The derivative sizes depend on the upright shape, so the frame is turned first. With
  // orientation 6, a stored 6000x4000 frame is 4000x6000 upright. The last line applies the same
  // call to get back to stored axes, which works because swapping width and height undoes itself.
  const Size upright = imaging::media::oriented_size(frame, orientation);
  const Size preview = imaging::media::previews::preview_size(upright);
  const Size thumbnail =
      imaging::media::thumbnails::thumbnail_size(upright, imaging::media::thumbnails::k_thumbnail_height);
  const Size need{std::max(preview.width, thumbnail.width), std::max(preview.height, thumbnail.height)};
  return imaging::media::oriented_size(need, orientation);
}

}  // namespace

base::Result<DerivativeSource, ImagingError> load_image_for_derivatives(const std::filesystem::path& path) {
  if (imaging::media::formats::has_extension_in(path, imaging::media::formats::RAW_EXTENSIONS)) {
    auto preview = load_image_for_thumbnail(path);
    if (!preview) return base::fail(std::move(preview).error());
    // The size must be taken before the image is moved out on the next line. For a RAW file it is
    // the size of the extracted preview.
    const Size full = preview.value().size();
    return DerivativeSource{std::move(preview).value(), full};
  }
  const auto format = imaging::media::format_for_path(path);
  // An unknown format is refused before the file is read.
  if (!format) return base::fail(codec_error("the image format could not be determined"));
  auto bytes = read_bytes(path);
  if (!bytes) return base::fail(std::move(bytes).error());
  // The orientation has to be known before decoding, since the callback below uses it to work out
  // the minimum for the stored frame.
  const std::uint8_t orientation = file_orientation(path);
  auto decoded = imaging::media::decode_image(
      bytes.value(), *format, [orientation](Size frame) { return derivative_minimum(frame, orientation); });
  if (!decoded) return base::fail(codec_error(decoded.error()));
  // The size comes from the decoder's reported frame and not from the image, which may have been
  // decoded smaller.
  const Size full = imaging::media::oriented_size(decoded.value().frame, orientation);
  return DerivativeSource{imaging::media::apply_orientation(std::move(decoded.value().image), orientation), full};
}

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
  // The EXIF is looked up only once decoding has succeeded, as no minimum size depends on it here.
  return imaging::media::apply_orientation(std::move(decoded.value().image), file_orientation(path));
}

}  // namespace corpus
