/*
 * Turns a decoded image into RGB pixels of capped size, encodes them as JPEG, and stores such
 * bytes in a folder tree keyed by content hash. Sizing, encoding and storing are separate steps
 * for the caller to chain; `encode_preview_from_dynamic_image` joins the first two. Failures of
 * the resampler, the codec and the file system come back as `ImagingError` values.
 */
#include "imaging/media/previews.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>

#include "imaging/media/jpeg_codec.hpp"
#include "imaging/media/preview_cap.hpp"
#include "imaging/media/resample.hpp"
#include "imaging/media/tmp_files.hpp"

namespace imaging::media::previews {
namespace {

constexpr int k_preview_quality = 85;

errors::ImagingError file_io(std::string text) { return errors::ImagingError(base::IoError::other(std::move(text))); }

bool file_exists(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

Size preview_size(Size size) {
  const std::uint32_t m = std::max(size.width, size.height);
  if (m <= k_preview_cap) return size;
  const double s = static_cast<double>(k_preview_cap) / m;
  // 6000 x 4000 gives s = 0.2667 and thus 1600 x 1067. The floor of 1 keeps a 5000 x 1 strip at
  // 1600 x 1, where rounding alone would give height 0.
  auto side = [&](std::uint32_t v) { return static_cast<std::uint32_t>(std::max(1.0, std::round(v * s))); };
  return {side(size.width), side(size.height)};
}

base::Result<Image, errors::ImagingError> make_preview(const Image& image, Size full) {
  // The target follows `full`, not the pixels at hand: a 1500 x 1000 reduced decode of a 6000 x
  // 4000 image is brought up to 1600 x 1067, though its own size is under the cap.
  const Size target = preview_size(full);
  Image rgb = to_rgb(image);
  if (rgb.size() == target) return rgb;
  auto resized = resize_lanczos3(rgb, target.width, target.height);
  if (!resized) {
    const auto& e = resized.error();
    return base::fail(file_io((e.stage == ResampleError::Stage::Source ? "preview src: " : "preview resize: ") + e.text));
  }
  return std::move(resized).value();
}

base::Result<std::vector<std::uint8_t>, errors::ImagingError> encode_preview_jpeg(const Image& preview) {
  auto encoded = jpeg::encode(preview, k_preview_quality);
  if (!encoded) return base::fail(errors::ImagingError(errors::ImagingError::ImageCodec{encoded.error()}));
  return std::move(encoded).value();
}

base::Result<std::vector<std::uint8_t>, errors::ImagingError> encode_preview_from_dynamic_image(const Image& image) {
  auto preview = make_preview(image, image.size());
  if (!preview) return base::fail(std::move(preview).error());
  return encode_preview_jpeg(preview.value());
}

base::Result<std::filesystem::path, errors::ImagingError> content_folder(const std::filesystem::path& folder,
                                                                std::string_view sha) {
  if (sha.size() < 2) return base::fail(file_io("sha256 prefix unavailable"));
  auto dir = folder / std::string(sha.substr(0, 2));
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return base::fail(errors::ImagingError(base::IoError::from_code(error)));
  return dir;
}

base::Result<std::filesystem::path, errors::ImagingError> write_preview_bytes(std::span<const std::uint8_t> bytes,
                                                                     std::string_view sha,
                                                                     const std::filesystem::path& previews) {
  auto dir = content_folder(previews, sha);
  if (!dir) return base::fail(std::move(dir).error());
  auto path = dir.value() / (std::string(sha) + ".jpg");
  // The name is the content hash, so an existing file is taken as the same preview and its bytes
  // are not compared.
  if (file_exists(path)) return path;
  // Existence alone counts as done above, so a half-written file under this name would be kept by
  // later calls; the write has to appear whole or not at all.
  if (auto written = write_bytes_atomic(path, bytes); !written) return base::fail(errors::ImagingError(written.error()));
  return path;
}

}  // namespace imaging::media::previews
