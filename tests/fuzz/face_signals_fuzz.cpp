// The reader of a photo's stored face-signals text, which comes from a
// manifest any process may have written.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "imaging/culling/signals/face_signals.hpp"

namespace {

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace imaging::culling::signals;
  const auto read = face_signals_from_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read) return 0;
  const FaceSignals& s = read.value();
  const float fields[] = {s.smile_score, s.gaze_at_camera, s.head_yaw_deg, s.head_pitch_deg, s.head_roll_deg,
                          s.mouth_openness};
  for (const float f : fields)
    if (!std::isfinite(f)) return 0;  // written as null, which is not read back
  // A record read is written and read back unchanged, bit for bit.
  const auto again = face_signals_from_json(face_signals_json(s));
  if (!again) __builtin_trap();
  const FaceSignals& t = again.value();
  if (!same_bits(s.smile_score, t.smile_score) || !same_bits(s.gaze_at_camera, t.gaze_at_camera) ||
      !same_bits(s.head_yaw_deg, t.head_yaw_deg) || !same_bits(s.head_pitch_deg, t.head_pitch_deg) ||
      !same_bits(s.head_roll_deg, t.head_roll_deg) || !same_bits(s.mouth_openness, t.mouth_openness))
    __builtin_trap();
  return 0;
}
