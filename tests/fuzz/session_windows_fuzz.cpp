// The readers of bucketing's untrusted bytes: the service's session-window
// answer, and the marker walk that carries a calibration photo's EXIF block.
// The first byte picks the reader, the rest is its input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "imaging/bucketing/calibration_prep.hpp"
#include "imaging/bucketing/mobile_session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    const auto decoded = imaging::bucketing::mobile_session::decode_mobile_session_windows(
        std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
    (void)decoded;
    return 0;
  }
  const std::vector<std::uint8_t> encoded = {0xFF, 0xD8, 0xFF, 0xD9};
  const auto out = imaging::bucketing::calibration_prep::carry_first_app1(input, encoded);
  // Only a segment of the source is ever added, after the start of image.
  if (out.size() < encoded.size() || out.size() > encoded.size() + input.size() || out[0] != 0xFF || out[1] != 0xD8)
    __builtin_trap();
  return 0;
}
