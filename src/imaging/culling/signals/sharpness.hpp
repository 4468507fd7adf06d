#pragma once
// How sharp the region around both eyes of a face is.
#include "imaging/media/image.hpp"
#include "imaging/media/image_crop.hpp"

namespace imaging::culling::ml {
struct FaceLandmarks;
}

namespace imaging::culling::signals {

/// The population variance of the Laplacian of the grey eye region of
/// `crop` (the face crop the landmarks were found in), in squared grey
/// levels; 0 for a flat region or one that clips to nothing. Never fails.
float sharpness_eye_region(const media::Image& crop, const ml::FaceLandmarks& landmarks);

/// The region `sharpness_eye_region` measures in a crop of the given size:
/// the box of the twelve eye-contour points (NaN coordinates passed over),
/// widened by a fifth of its size on each side, stopped at the crop's edges,
/// in whole pixels. Width or height 0 when it clips to nothing.
media::Rect eye_region(const ml::FaceLandmarks& landmarks, std::uint32_t crop_width, std::uint32_t crop_height);

}  // namespace imaging::culling::signals
