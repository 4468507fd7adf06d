#pragma once
// The face signals of one face, as the score and the pick policy read them.

namespace imaging::culling::signals {

struct FaceSignals {
  float smile_score = 0.0F;
  float gaze_at_camera = 0.0F;
  float head_yaw_deg = 0.0F;
  float head_pitch_deg = 0.0F;
  float head_roll_deg = 0.0F;
  float mouth_openness = 0.0F;
};

}  // namespace imaging::culling::signals
