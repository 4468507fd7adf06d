#pragma once
// The face signals of one face, as the score and the pick policy read them,
// computed from the face's landmarks, and their stored JSON text.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace imaging::culling::ml {
struct FaceLandmarks;
}

namespace imaging::culling::signals {

struct FaceSignals {
  float smile_score = 0.0F;
  float gaze_at_camera = 0.0F;
  float head_yaw_deg = 0.0F;
  float head_pitch_deg = 0.0F;
  float head_roll_deg = 0.0F;
  float mouth_openness = 0.0F;

  bool operator==(const FaceSignals&) const = default;
};

/// The six geometric cues of one face from its landmarks (pixels of the
/// face crop). Never fails; NaN coordinates give NaN signals.
FaceSignals derive_signals(const ml::FaceLandmarks& landmarks);

/// The stored text: {"smile_score":…,…,"mouth_openness":…} without
/// whitespace, each value the shortest text that reads back to the same
/// float (".0" kept for whole numbers), NaN and the infinities as null.
std::string face_signals_json(const FaceSignals& signals);

/// Reads the stored text back: an object with the six keys once each in any
/// order (others skipped), or an array of exactly six numbers in field
/// order. The error names what is wrong ("missing field `smile_score`", …).
base::Result<FaceSignals, std::string> face_signals_from_json(std::string_view text);

}  // namespace imaging::culling::signals
