/*
 * Turns the crop of one face into 478 landmarks in that crop's pixels. extract pads the crop to a
 * square, resizes it to the model's input, runs the session and copies out seven named outputs,
 * each checked for its exact size. The dense mesh is laid down first, the eye and lip outputs then
 * overwrite some of its x and y, and the irises are appended with a depth borrowed from the eye
 * contours. Last, all points are scaled and shifted back from model input to crop.
 */
#include "imaging/culling/ml/face_landmarks.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/culling/ml/inference.hpp"

namespace imaging::culling::ml {
namespace {

base::Failure<errors::ImagingError> runtime_error(std::string detail) {
  return base::fail(errors::ImagingError(errors::ImagingError::OnnxRuntime{std::move(detail)}));
}

// Which mesh point each refined contour point replaces, in output order.
constexpr std::uint16_t k_left_eye[71] = {
    33,  7,   163, 144, 145, 153, 154, 155, 133, 246, 161, 160, 159, 158, 157, 173, 130, 25,
    110, 24,  23,  22,  26,  112, 243, 247, 30,  29,  27,  28,  56,  190, 226, 31,  228, 229,
    230, 231, 232, 233, 244, 113, 225, 224, 223, 222, 221, 189, 35,  124, 46,  53,  52,  65,
    143, 111, 117, 118, 119, 120, 121, 128, 245, 156, 70,  63,  105, 66,  107, 55,  193};
constexpr std::uint16_t k_right_eye[71] = {
    263, 249, 390, 373, 374, 380, 381, 382, 362, 466, 388, 387, 386, 385, 384, 398, 359, 255,
    339, 254, 253, 252, 256, 341, 463, 467, 260, 259, 257, 258, 286, 414, 446, 261, 448, 449,
    450, 451, 452, 453, 464, 342, 445, 444, 443, 442, 441, 413, 265, 353, 276, 283, 282, 295,
    372, 340, 346, 347, 348, 349, 350, 357, 465, 383, 300, 293, 334, 296, 336, 285, 417};
constexpr std::uint16_t k_lips[80] = {
    61,  146, 91,  181, 84,  17,  314, 405, 321, 375, 291, 185, 40,  39,  37,  0,   267, 269, 270, 409,
    78,  95,  88,  178, 87,  14,  317, 402, 318, 324, 308, 191, 80,  81,  82,  13,  312, 311, 310, 415,
    76,  77,  90,  180, 85,  16,  315, 404, 320, 307, 306, 184, 74,  73,  72,  11,  302, 303, 304, 408,
    62,  96,  89,  179, 86,  15,  316, 403, 319, 325, 292, 183, 42,  41,  38,  12,  268, 271, 272, 407};

// An output and the exact number of floats it must hold: 1404 is 468 points of x, y, z; 142, 160
// and 10 are 71, 80 and 5 points of x, y.
struct NamedOutput {
  const char* name;
  std::size_t count;
};
// Read in this order; the first problem ends the extraction.
constexpr NamedOutput k_outputs[7] = {
    {"conv_faceflag", 1},      {"output_mesh_identity", 1404}, {"output_left_eye", 142},
    {"output_right_eye", 142}, {"output_left_iris", 10},       {"output_right_iris", 10},
    {"output_lips", 160}};

// Replaces x and y only; z stays as the mesh gave it, so the mesh must be in place first. `xy`
// needs two values per table entry, which the size check in extract ensures.
void refine(std::array<Point3, k_landmark_points>& points, std::span<const std::uint16_t> table,
            const std::vector<float>& xy) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    points[table[i]].x = xy[2 * i];
    points[table[i]].y = xy[2 * i + 1];
  }
}

}  // namespace

SquaredCrop square_crop(const media::Image& crop) {
  media::Image rgb = crop.channels == 3 ? crop : media::to_rgb(crop);
  // Inconsistent or empty images leave here too, with zero offsets, because the copying below
  // relies on a full pixel buffer and on a first and last pixel in each row.
  if (rgb.width == rgb.height || !rgb.is_consistent() || rgb.width == 0 || rgb.height == 0)
    return {std::move(rgb), std::max(rgb.width, rgb.height), 0, 0};
  const std::uint32_t side = std::max(rgb.width, rgb.height);
  // An odd remainder goes to the right or the bottom: a 100 × 61 crop gets side 100, 19 rows above
  // and 20 below.
  const std::uint32_t off_x = (side - rgb.width) / 2, off_y = (side - rgb.height) / 2;
  media::Image square{side, side, 3, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 3)};
  const std::size_t row_bytes = static_cast<std::size_t>(side) * 3;
  // Writes the crop's own rows across the full width of the square: left margin, pixels, right
  // margin. At most one of the two offsets is above 0, since the longer side fills the square.
  for (std::uint32_t r = 0; r < rgb.height; ++r) {
    const std::uint8_t* src = rgb.pixels.data() + static_cast<std::size_t>(r) * rgb.row_bytes();
    std::uint8_t* dst = square.pixels.data() + static_cast<std::size_t>(off_y + r) * row_bytes;
    for (std::uint32_t x = 0; x < off_x; ++x) std::memcpy(dst + x * 3, src, 3);
    std::memcpy(dst + static_cast<std::size_t>(off_x) * 3, src, rgb.row_bytes());
    const std::uint8_t* last = src + (static_cast<std::size_t>(rgb.width) - 1) * 3;
    for (std::uint32_t x = off_x + rgb.width; x < side; ++x) std::memcpy(dst + static_cast<std::size_t>(x) * 3, last, 3);
  }
  // Taken from the square, not the crop, so this must follow the loop above: the copied rows then
  // span the full side.
  const std::uint8_t* first_row = square.pixels.data() + static_cast<std::size_t>(off_y) * row_bytes;
  const std::uint8_t* last_row = square.pixels.data() + static_cast<std::size_t>(off_y + rgb.height - 1) * row_bytes;
  for (std::uint32_t r = 0; r < off_y; ++r)
    std::memcpy(square.pixels.data() + static_cast<std::size_t>(r) * row_bytes, first_row, row_bytes);
  for (std::uint32_t r = off_y + rgb.height; r < side; ++r)
    std::memcpy(square.pixels.data() + static_cast<std::size_t>(r) * row_bytes, last_row, row_bytes);
  return {std::move(square), side, off_x, off_y};
}

base::Result<std::vector<float>, errors::ImagingError> extract_named_tensor(const SessionOutputs& outputs,
                                                                            std::string_view name) {
  const auto index = outputs.find(name);
  if (!index) return runtime_error("output `" + std::string(name) + "` missing from session outputs");
  auto values = outputs.floats(*index);
  if (!values) return runtime_error("output `" + std::string(name) + "`: " + values.error());
  return std::vector<float>(values->values.begin(), values->values.end());
}

// The match must be exact, not just large enough. extract relies on it to index the values without
// further checks.
base::Result<void, errors::ImagingError> read_and_validate_outputs(std::string_view name,
                                                                   const std::vector<float>& values,
                                                                   std::size_t expected) {
  if (values.size() != expected)
    return runtime_error(std::string(name) + " expected " + std::to_string(expected) + " elements, got " +
                         std::to_string(values.size()));
  return {};
}

float mean_z_of_indices(const std::array<Point3, k_landmark_points>& points,
                        std::span<const std::uint16_t, 16> indices) {
  float sum = 0.0f;
  for (const auto index : indices) sum += points[index].z;
  // 0.0625 is 1/16, exact in binary, so scaling the sum adds no rounding of its own for ordinary
  // values.
  return sum * 0.0625f;
}

base::Result<FaceLandmarks, errors::ImagingError> extract(FaceLandmarkerModel& model, const media::Image& crop) {
  // A square RGB crop is used as it is, without a copy.
  const bool as_is = crop.channels == 3 && crop.width == crop.height;
  // In the as-is case the image member stays empty and only the side and zero offsets are used;
  // the pixels must then come from `crop`, as the resize below does.
  const SquaredCrop square = as_is ? SquaredCrop{{}, crop.width, 0, 0} : square_crop(crop);
  const std::uint32_t size = model.input_size;
  const auto rgb = resize_rgb(as_is ? crop : square.image, size, size);
  // Maps bytes to the range -1 to 1: 0 becomes -1 and 255 becomes 1, alike for all three channels.
  const auto tensor = to_nchw_f32(rgb, size, size, [](std::uint8_t v, std::size_t) {
    return static_cast<float>(v) / 127.5f - 1.0f;
  });
  const std::int64_t shape[4] = {1, 3, size, size};
  auto run = model.session.run(tensor, shape);
  if (!run) return runtime_error(run.error());

  std::vector<float> values[7];
  // Each output is fetched and checked before the next is touched, so the error returned names the
  // first bad one in table order.
  for (std::size_t i = 0; i < 7; ++i) {
    auto named = extract_named_tensor(run.value(), k_outputs[i].name);
    if (!named) return base::fail(std::move(named).error());
    values[i] = std::move(named).value();
    if (auto ok = read_and_validate_outputs(k_outputs[i].name, values[i], k_outputs[i].count); !ok)
      return base::fail(std::move(ok).error());
  }
  // These names bind by position and must keep the order of k_outputs; a change to one needs the
  // same change to the other.
  const auto& [flag, mesh, left_eye, right_eye, left_iris, right_iris, lips] = values;

  FaceLandmarks out;
  // The sigmoid turns the raw value into a probability: 0 gives 0.5, and larger values approach 1.
  // It is only reported; a low value does not stop the extraction.
  out.face_flag = 1.0f / (1.0f + std::exp(-flag[0]));
  auto& points = out.points;
  for (std::size_t i = 0; i < k_mesh_points; ++i) points[i] = {mesh[3 * i], mesh[3 * i + 1], mesh[3 * i + 2]};
  refine(points, k_left_eye, left_eye);
  refine(points, k_right_eye, right_eye);
  refine(points, k_lips, lips);
  // The iris outputs carry no depth, so each iris takes the mean z of the first 16 entries of its
  // eye's table. Reordering those tables would change this depth as well as the refinement.
  const float z_left = mean_z_of_indices(points, std::span<const std::uint16_t, 16>(k_left_eye, 16));
  const float z_right = mean_z_of_indices(points, std::span<const std::uint16_t, 16>(k_right_eye, 16));
  for (std::size_t i = 0; i < 5; ++i) {
    points[468 + i] = {left_iris[2 * i], left_iris[2 * i + 1], z_left};
    points[473 + i] = {right_iris[2 * i], right_iris[2 * i + 1], z_right};
  }
  // Model input pixels to square pixels, then minus the padding. With side 384 and size 192, k is
  // 2; x = 96 becomes 192, and an offset of 50 leaves 142. Depth is scaled alike but has no
  // offset. Points can fall outside the crop, as nothing clamps them.
  const float k = static_cast<float>(square.side) / static_cast<float>(size);
  const auto off_x = static_cast<float>(square.offset_x), off_y = static_cast<float>(square.offset_y);
  for (auto& p : points) {
    p.x = std::fma(p.x, k, -off_x);
    p.y = std::fma(p.y, k, -off_y);
    p.z = p.z * k;
  }
  // Copied only after the loop above, so that the separate irises hold the same crop coordinates
  // as points 468 to 477.
  std::copy_n(points.begin() + 468, 5, out.left_iris.begin());
  std::copy_n(points.begin() + 473, 5, out.right_iris.begin());
  return out;
}

base::Result<FaceLandmarkerModel, errors::ImagingError> FaceLandmarkerModel::load(const std::filesystem::path& path) {
  auto session = build_session(path);
  if (!session) return base::fail(std::move(session).error());
  return FaceLandmarkerModel(std::move(session).value());
}

}  // namespace imaging::culling::ml
