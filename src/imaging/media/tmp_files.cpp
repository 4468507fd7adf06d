#include "imaging/media/tmp_files.hpp"

#include "base/atomic_file.hpp"
#include "imaging/media/jpeg_codec.hpp"

namespace imaging::media {
namespace {

constexpr int k_thumbnail_quality = 75;
constexpr base::ReplaceOptions k_derivative{base::Durability::Unflushed, false};

errors::ImagingError codec_error(std::string detail) {
  return errors::ImagingError(errors::ImagingError::ImageCodec{std::move(detail)});
}

}  // namespace

base::Result<void, base::IoError> write_bytes_atomic(const std::filesystem::path& target,
                                                     std::span<const std::uint8_t> bytes) {
  return base::replace_file(target, bytes, k_derivative);
}

base::Result<void, errors::ImagingError> write_via_tmp(const std::filesystem::path& target, const Image& image) {
  auto encoded = jpeg::encode(image, k_thumbnail_quality);
  if (!encoded) return base::fail(codec_error(encoded.error()));
  auto replacement = base::FileReplacement::begin(target, k_derivative);
  if (!replacement) return base::fail(codec_error(replacement.error().message()));
  if (auto written = replacement->write(encoded.value()); !written) {
    return base::fail(codec_error(written.error().message()));
  }
  if (auto committed = replacement->commit(); !committed) {
    return base::fail(errors::ImagingError(std::move(committed).error()));
  }
  return {};
}

}  // namespace imaging::media
