// Container inspection over arbitrary bytes, both request kinds, and the EXIF
// reader over every block it hands out, as the metadata reader does. No
// try/catch: errors are values, so a throw is a bug.
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/media/embedded_preview.hpp"
#include "imaging/media/exif/container.hpp"
#include "imaging/media/exif/tiff_reader.hpp"
#include "imaging/media/raw_decode/exif_raw.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ep = imaging::media::embedded_preview;
  namespace exif = imaging::media::exif;
  const imaging::media::SliceSource source(std::span(data, size));
  for (const bool for_metadata : {false, true}) {
    const auto result = ep::inspect_source(source, for_metadata);
    if (!result) continue;
    const auto& inspection = result.value();
    if (inspection.orientation < 1 || inspection.orientation > 8) __builtin_trap();
    if (for_metadata ? !inspection.previews.empty() : !inspection.exif_blobs.empty()) __builtin_trap();
    if (inspection.previews.size() > ep::k_max_previews) __builtin_trap();
    for (const auto& p : inspection.previews) {
      // A preview lies within the data, starts a JPEG and has a sane frame.
      if (p.offset > size || p.length > size - p.offset || p.length < 4) __builtin_trap();
      if (data[p.offset] != 0xFF || data[p.offset + 1] != 0xD8) __builtin_trap();
      if (p.width < 1 || p.width > 16384 || p.height < 1 || p.height > 16384) __builtin_trap();
    }
    for (const auto& blob : inspection.exif_blobs) {
      const auto parsed = blob.form == ep::ExifBlobForm::Tiff
                              ? exif::parse_tiff(std::span<const std::uint8_t>(blob.bytes))
                              : exif::read_container(std::span<const std::uint8_t>(blob.bytes));
      if (parsed) (void)imaging::media::raw_decode::ExifRaw::from_exif(parsed.value()).finish();
    }
  }
  return 0;
}
