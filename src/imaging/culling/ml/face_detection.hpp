#pragma once
// The face detector: an anchor-free model whose outputs are a face-centre
// heatmap, box sizes, centre offsets and five keypoints on a grid four times
// coarser than its input.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/culling/ml/session.hpp"
#include "imaging/media/image.hpp"

namespace imaging::culling::ml {

struct CenterFaceModel {
  explicit CenterFaceModel(Session s) : session(std::move(s)) {}
  /// One session built from the file at `path`, with the fixed settings
  /// below; the session error unchanged.
  static base::Result<CenterFaceModel, errors::ImagingError> load(const std::filesystem::path& path);
  Session session;
  float score_threshold = 0.3f;
  float nms_iou_threshold = 0.3f;
  std::uint32_t min_face_px = 30;
  // The resized preview and the input tensor of the last run, kept so that
  // the next run of this record (photos of one size) reuses their memory.
  std::vector<std::uint8_t> rgb;
  std::vector<float> input;
};

/// One face, in the pixels of the photo given to `detect` (not clamped to
/// it): box left, top, width, height, five keypoints as (x, y) pairs in the
/// model's keypoint order, and the heatmap score.
struct FaceDetection {
  float x = 0, y = 0, width = 0, height = 0;
  std::array<float, 10> keypoints{};
  float score = 0;
};

/// The model's four maps over an h × w grid; each channel is h × w values,
/// rows top first.
struct DetectorMaps {
  std::span<const float> heatmap, scale, offset, landmarks;
  std::size_t h = 0, w = 0;
};

/// The faces of `photo`, best first, at least `min_face_px` (and the model's
/// own minimum) on their shorter side in the model input's pixels, with
/// overlapping duplicates removed. `OnnxRuntime` when the model fails or its
/// outputs break the contract; never reads outside an output.
base::Result<std::vector<FaceDetection>, errors::ImagingError> detect(CenterFaceModel& model,
                                                                      const media::Image& photo,
                                                                      std::uint32_t min_face_px);

/// The strict local maxima of the heatmap at or above `threshold` (a NaN
/// cell is not below it) turned into boxes in input pixels, in scan order.
std::vector<FaceDetection> collect_peaks(const DetectorMaps& maps, float threshold);

/// True when `minimum` ≤ the shorter side of `d` (a NaN side is ignored).
bool meets_min_face(const FaceDetection& d, float minimum);

/// Intersection over union of two boxes (0 when they do not overlap).
float iou(const FaceDetection& a, const FaceDetection& b);

/// Greedy suppression over `sorted` (best first): a later box whose IoU
/// with a kept one is at least `threshold` goes.
std::vector<FaceDetection> nms(const std::vector<FaceDetection>& sorted, float threshold);

}  // namespace imaging::culling::ml
