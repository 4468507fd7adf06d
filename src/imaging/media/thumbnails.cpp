/*
 * Produces a JPEG thumbnail for an image and keeps it in a folder under a name derived from the
 * content hash. generate_thumbnail returns the file if it is already there; otherwise it works out
 * the size, resamples and writes.
 */
#include "imaging/media/thumbnails.hpp"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "imaging/media/resample.hpp"
#include "imaging/media/tmp_files.hpp"

namespace imaging::media::thumbnails {
namespace {

errors::ImagingError file_io(std::string text) { return errors::ImagingError(base::IoError::other(std::move(text))); }

std::uint32_t rounded_side(double v) { return static_cast<std::uint32_t>(std::max(1.0, std::round(v))); }

}  // namespace

// The prefix is part of the hashed text, so changing it gives each content a new file name and
// existing files are no longer found. The 32-byte digest becomes 64 lowercase digits, high half
// first.
std::string cache_key_for(std::string_view content_sha) {
  const std::string input = "v3:" + std::string(content_sha);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(k_hex[digest[i] >> 4]);
    hex.push_back(k_hex[digest[i] & 0x0F]);
  }
  return hex;
}

// Scales to the wanted height, then, if that is too wide, fixes the width and derives the height
// from the original size. 6000 by 4000 at height 300 gives 450 by 300 when the width limit allows
// it. Sides never fall below 1, because the resampler rejects zero.
Size thumbnail_size(Size size, std::uint32_t height) {
  const std::uint32_t h = std::max<std::uint32_t>(height, 1);
  if (size.width == 0 || size.height == 0) return {1, h};
  const std::uint32_t w = rounded_side(size.width * (static_cast<double>(h) / size.height));
  if (w <= k_max_thumbnail_width) return {w, h};
  return {k_max_thumbnail_width,
          rounded_side(size.height * (static_cast<double>(k_max_thumbnail_width) / size.width))};
}

base::Result<std::filesystem::path, errors::ImagingError> generate_thumbnail(std::string_view content_sha, const Image& image,
                                                                    std::uint32_t height,
                                                                    const std::filesystem::path& folder,
                                                                    std::optional<Size> full) {
  auto path = folder / (cache_key_for(content_sha) + ".jpg");
  struct stat info {};
  // The name depends on the content hash alone, so an existing file is returned whatever `height`
  // or `full` say.
  if (::stat(path.c_str(), &info) == 0) return path;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return base::fail(errors::ImagingError(base::IoError::from_code(error)));

  // With `full` given, the proportions come from it and not from `image`, which may be a reduced
  // copy whose sides were rounded.
  const Size target = thumbnail_size(full.value_or(image.size()), height);
  // An image with alpha is resampled with premultiplied colours; an opaque
  // one gives the same pixels through three channels at three quarters of the
  // work.
  auto resized = resize_lanczos3(image, target.width, target.height);
  if (!resized) {
    const auto& e = resized.error();
    return base::fail(
        file_io((e.stage == ResampleError::Stage::Source ? "thumbnail src image: " : "thumbnail resize: ") + e.text));
  }
  const Image& thumbnail = resized.value();
  if (thumbnail.pixels.size() < static_cast<std::size_t>(target.width) * target.height * thumbnail.channels)
    return base::fail(file_io("thumbnail buffer size mismatch"));
  if (auto written = write_via_tmp(path, thumbnail); !written) return base::fail(written.error());
  return path;
}

}  // namespace imaging::media::thumbnails
