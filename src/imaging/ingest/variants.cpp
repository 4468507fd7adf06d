/*
 * Turns one source image into two JPEG files keyed by its content hash. `render_variants` gets
 * upright pixels either from the RAW preview callback or from `decode_rendered`, along with the
 * full size they stand for, then writes the preview, and lastly makes the thumbnail if none is
 * there. The preview comes first because an opaque image's thumbnail is made from its pixels. A
 * failing step ends the run with its error, and a preview already written stays.
 */
#include "imaging/ingest/variants.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "base/file_bytes.hpp"
#include "imaging/media/jpeg_codec.hpp"
#include "imaging/media/formats.hpp"
#include "imaging/media/image_decode.hpp"
#include "imaging/media/orientation.hpp"
#include "imaging/media/preview_source.hpp"
#include "imaging/media/previews.hpp"
#include "imaging/media/raw_preview.hpp"
#include "imaging/media/thumbnails.hpp"

namespace imaging::ingest::variants {
namespace {

using media::Image;
using media::Size;

errors::ImagingError codec_error(std::string text) { return errors::ImagingError(errors::ImagingError::ImageCodec{std::move(text)}); }

base::Result<std::vector<std::uint8_t>, errors::ImagingError> read_whole_file(const std::filesystem::path& path) {
  // The size cap applies while reading, before the decoder sees anything. A read failure is
  // reported as `ImageCodec` with the reader's message, not as a file error.
  auto bytes = base::read_file_bytes(path, media::jpeg::k_max_decode_bytes);
  if (!bytes) return base::fail(codec_error(bytes.error().message()));
  return std::move(bytes).value();
}

// The decoded source: pixels upright, and the size they stand for (a JPEG
// may be decoded at a reduced scale when only the preview size is needed).
struct Decoded {
  Image image;
  Size full;
};

base::Result<Decoded, errors::ImagingError> decode_rendered(const std::filesystem::path& source,
                                                    const SourceDecoding& decoding) {
  const auto format = media::format_for_path(source);
  if (!format) return base::fail(codec_error("the image format could not be determined"));
  auto bytes = read_whole_file(source);
  if (!bytes) return base::fail(std::move(bytes).error());
  auto decoded = media::decode_image(bytes.value(), *format, media::previews::preview_size);
  if (!decoded) return base::fail(codec_error(decoded.error()));
  // Without a callback the orientation is 1, which leaves the pixels as stored.
  const std::uint8_t orientation = decoding.orientation ? decoding.orientation(source) : 1;
  // The full size has to be turned along with the pixels: a 4000x3000 frame with orientation 6
  // stands for an upright 3000x4000 image.
  return Decoded{media::apply_orientation(std::move(decoded.value().image), orientation),
                 media::oriented_size(decoded.value().frame, orientation)};
}

}  // namespace

SourceDecoding source_decoding(const platform::RawRenderer* renderer) {
  // The callback keeps the bare pointer, so a renderer that is given must outlive the returned
  // `SourceDecoding`.
  return SourceDecoding{
      [renderer](const std::filesystem::path& path) { return media::raw_decode::extract_raw_preview(path, renderer); },
      [](const std::filesystem::path& path) { return media::default_preview_source().file_orientation(path); },
  };
}

base::Result<VariantPaths, errors::ImagingError> render_variants(const std::filesystem::path& source, std::string_view sha,
                                                         const std::filesystem::path& thumbnails,
                                                         const std::filesystem::path& previews,
                                                         const SourceDecoding& decoding) {
  // Done first so that a bad hash or folder fails before the costly decoding.
  auto thumb_dir = media::previews::content_folder(thumbnails, sha);
  if (!thumb_dir) return base::fail(std::move(thumb_dir).error());
  const auto thumbnail_path = thumb_dir.value() / (std::string(sha) + ".jpg");

  Decoded decoded;
  if (media::formats::has_extension_in(source, media::formats::RAW_EXTENSIONS)) {
    auto preview = decoding.raw_preview(source);
    if (!preview) return base::fail(std::move(preview).error());
    // The size must be read before the next line moves the image out.
    decoded.full = preview.value().size();
    decoded.image = std::move(preview).value();
  } else {
    auto rendered = decode_rendered(source, decoding);
    if (!rendered) return base::fail(std::move(rendered).error());
    decoded = std::move(rendered).value();
  }

  auto preview = media::previews::make_preview(decoded.image, decoded.full);
  if (!preview) return base::fail(std::move(preview).error());
  auto preview_bytes = media::previews::encode_preview_jpeg(preview.value());
  if (!preview_bytes) return base::fail(std::move(preview_bytes).error());
  auto preview_path = media::previews::write_preview_bytes(preview_bytes.value(), sha, previews);
  if (!preview_path) return base::fail(std::move(preview_path).error());

  struct stat info {};
  // Any stat failure counts as a missing thumbnail. An existing one saves only this last step, as
  // the decoding and the preview encoding have already run.
  if (::stat(thumbnail_path.c_str(), &info) != 0) {
    // An opaque image's thumbnail comes from the preview pixels, a fraction
    // of the decoded ones; transparency survives only in the decoded image.
    const Image& from = decoded.image.channels == 4 ? decoded.image : preview.value();
    auto made = media::thumbnails::generate_thumbnail(sha, from, media::thumbnails::k_thumbnail_height,
                                                      thumb_dir.value(), decoded.full);
    if (!made) return base::fail(std::move(made).error());
    // The generator may return another path than the expected one; the rename makes the file match
    // both the returned path and the test above on the next import.
    if (made.value() != thumbnail_path && ::rename(made.value().c_str(), thumbnail_path.c_str()) != 0)
      return base::fail(errors::ImagingError(base::IoError::from_errno(errno)));
  }
  return VariantPaths{thumbnail_path, std::move(preview_path).value()};
}

}  // namespace imaging::ingest::variants
