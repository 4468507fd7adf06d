// The EXIF reader's container detection and the composition of the stored
// metadata record over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/media/exif/container.hpp"
#include "imaging/media/raw_decode/exif_raw.hpp"
#include "imaging/media/raw_decode/raw_metadata.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace raw_decode = imaging::media::raw_decode;
  const auto parsed = imaging::media::exif::read_container(std::span(data, size));
  if (!parsed) return 0;
  const auto orientation = imaging::media::exif::orientation(parsed.value());
  if (orientation && (*orientation < 1 || *orientation > 8)) __builtin_trap();
  const auto fields = raw_decode::ExifRaw::from_exif(parsed.value()).finish();
  // A capture time is always of the form YYYY-MM-DDTHH:MM:SSZ, with a sign
  // before years below zero.
  if (fields.capture_time) {
    const auto& t = *fields.capture_time;
    if (t.size() != 20 && !(t.size() == 21 && t[0] == '-')) __builtin_trap();
    if (t.back() != 'Z') __builtin_trap();
  }
  const auto json = raw_decode::to_json(raw_decode::record_from(fields));
  if (json.empty() || json.front() != '{' || json.back() != '}') __builtin_trap();
  return 0;
}
