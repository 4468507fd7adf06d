#pragma once
// How open each eye of a face is: the eye aspect ratio of six mesh points
// settles the clear cases; an eye in the uncertain band goes to a small
// open/closed CNN.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/culling/ml/face_landmarks.hpp"
#include "imaging/culling/ml/session.hpp"
#include "imaging/media/image.hpp"

namespace imaging::culling::ml {

struct EyeStateClassifier {
  explicit EyeStateClassifier(Session s) : session(std::move(s)) {}
  /// One session built from the file at `path`, with the fixed settings
  /// below; the session error unchanged.
  static base::Result<EyeStateClassifier, errors::ImagingError> load(const std::filesystem::path& path);
  Session session;
  unsigned channels = 3;
  float open_threshold = 0.25f;
  float closed_threshold = 0.18f;
  std::uint32_t input_size = 32;
};

enum class EyeSide : std::uint8_t { Left = 0, Right = 1 };
std::string_view eye_side_text(EyeSide side);

struct EyeState {
  float left_open = 0;
  float right_open = 0;
  bool used_cnn = false;
};

/// Mesh indices P0 to P5 of each eye.
inline constexpr std::array<std::uint16_t, 6> k_left_eye_points = {33, 160, 158, 133, 153, 144};
inline constexpr std::array<std::uint16_t, 6> k_right_eye_points = {263, 387, 385, 362, 380, 373};

/// (|P1 P5| + |P2 P4|) / (2 |P0 P3|) on x and y; 0 when the width is below
/// the f32 epsilon.
float ear_for_eye(const FaceLandmarks& landmarks, const std::array<std::uint16_t, 6>& indices);

/// Both eyes' openness from their ratios, asking the CNN about the uncertain
/// ones; any CNN failure fails the whole call.
base::Result<EyeState, errors::ImagingError> classify(EyeStateClassifier& model, const media::Image& crop,
                                                      const FaceLandmarks& landmarks);

/// The CNN's open probability for one eye cut out of `crop` (0.5, with a
/// warning, when the model answers a non-finite value).
base::Result<float, errors::ImagingError> cnn_classify_eye(EyeStateClassifier& model, const media::Image& crop,
                                                           const FaceLandmarks& landmarks, EyeSide side);

/// Where `cnn_classify_eye` cuts the eye out of an image of the given size.
struct EyeCropRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const EyeCropRect&) const = default;
};
EyeCropRect eye_crop_rect(const FaceLandmarks& landmarks, EyeSide side, std::uint32_t image_width,
                          std::uint32_t image_height);

}  // namespace imaging::culling::ml
