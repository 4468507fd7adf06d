/*
 * Connects the container inspector and the EXIF reader to the replaceable functions of a
 * `PreviewSource`, cutting the inspection result down to its previews and orientation.
 */
#include "imaging/media/preview_source.hpp"

#include "imaging/media/embedded_preview.hpp"
#include "imaging/media/exif/container.hpp"
#include "imaging/media/exif/exif.hpp"

namespace imaging::media {
namespace {

base::Result<PreviewScan, errors::ImagingError> inspect(const std::filesystem::path& path) {
  auto inspection = embedded_preview::inspect_raw(path);
  if (!inspection) return base::fail(std::move(inspection).error());
  return PreviewScan{std::move(inspection->previews), inspection->orientation};
}

std::uint8_t file_orientation(const std::filesystem::path& path) {
  const auto exif = exif::read_container_file(path);
  return exif ? exif::orientation(*exif).value_or(1) : 1;
}

}  // namespace

const PreviewSource& default_preview_source() {
  // Built once, on the first call, which C++ makes thread-safe; later calls return the same
  // object.
  static const PreviewSource source{inspect, embedded_preview::read_preview_bytes, file_orientation};
  return source;
}

}  // namespace imaging::media
