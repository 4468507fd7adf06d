#pragma once
// The face landmarker: a dense face mesh of 478 points (468 mesh points with
// refined eye and lip contours, then two five-point irises) for the crop of
// one face, in that crop's pixels.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/culling/ml/session.hpp"
#include "imaging/media/image.hpp"

namespace imaging::culling::ml {

struct FaceLandmarkerModel {
  explicit FaceLandmarkerModel(Session s) : session(std::move(s)) {}
  /// One session built from the file at `path`, with the fixed settings
  /// below; the session error unchanged.
  static base::Result<FaceLandmarkerModel, errors::ImagingError> load(const std::filesystem::path& path);
  Session session;
  std::uint32_t input_size = 192;
};

struct Point3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Point3&) const = default;
};

inline constexpr std::size_t k_mesh_points = 468;
inline constexpr std::size_t k_landmark_points = 478;
/// The whole record read as one sequence: the 478 points, then the left and
/// the right iris again.
inline constexpr std::size_t k_landmark_view_points = 488;

struct FaceLandmarks {
  std::array<Point3, k_landmark_points> points{};
  std::array<Point3, 5> left_iris{};   // equal to points 468 to 472
  std::array<Point3, 5> right_iris{};  // equal to points 473 to 477
  float face_flag = 0;                 // face-presence probability

  /// Point `index` of the 488-point view: `points` 0 to 477, then
  /// `left_iris` at 478 to 482 and `right_iris` at 483 to 487. Index must be
  /// below 488.
  const Point3& view_point(std::size_t index) const {
    if (index < k_landmark_points) return points[index];
    if (index < k_landmark_points + 5) return left_iris[index - k_landmark_points];
    return right_iris[index - k_landmark_points - 5];
  }
};

/// The landmarks of `crop`, or `OnnxRuntime` when the model fails or an
/// output is missing, not f32, or of the wrong size.
base::Result<FaceLandmarks, errors::ImagingError> extract(FaceLandmarkerModel& model, const media::Image& crop);

/// A crop made square by repeating its edge pixels, and where the crop sits
/// in it.
struct SquaredCrop {
  media::Image image;  // RGB, side × side
  std::uint32_t side = 0, offset_x = 0, offset_y = 0;
};

/// `crop` (RGB) centred in a square of its longer side: each row's margins
/// repeat its first and last pixel, the rows above and below repeat the
/// first and last (widened) row. A square crop is returned as it is.
SquaredCrop square_crop(const media::Image& crop);

/// The values of the output named exactly `name`, copied; `OnnxRuntime`
/// "output `{name}` missing from session outputs" or "output `{name}`: ...".
base::Result<std::vector<float>, errors::ImagingError> extract_named_tensor(const SessionOutputs& outputs,
                                                                            std::string_view name);

/// Success when `values` holds exactly `expected` values; otherwise
/// `OnnxRuntime` "{name} expected {expected} elements, got {count}".
base::Result<void, errors::ImagingError> read_and_validate_outputs(std::string_view name,
                                                                   const std::vector<float>& values,
                                                                   std::size_t expected);

/// The mean z of 16 points, as the sum times 0.0625.
float mean_z_of_indices(const std::array<Point3, k_landmark_points>& points,
                        std::span<const std::uint16_t, 16> indices);

}  // namespace imaging::culling::ml
