#pragma once
// The two halves of a face's score, so the keypoint fallback can compute the
// first half once per photo and share it between its faces.
#include "imaging/culling/face_stack.hpp"

namespace imaging::culling {

/// Steps one to five: sharpness (as tanh(sharpness / 150)), eyes, smile and
/// gaze.
float score_head(float sharpness_term, float eyes, float smile, float gaze, const FaceWeights& weights);

/// Steps six to ten on top of `head`: pose, mouth and the expression terms.
float score_tail(float head, const signals::FaceSignals& signals, float pleasant, float negative, float arousal,
                 const FaceWeights& weights);

}  // namespace imaging::culling
