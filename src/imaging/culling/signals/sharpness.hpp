#pragma once
// How sharp the region around both eyes of a face is.
#include "imaging/media/image.hpp"

namespace imaging::culling::ml {
struct FaceLandmarks;
}

namespace imaging::culling::signals {

/// The population variance of the Laplacian of the grey eye region of
/// `crop` (the face crop the landmarks were found in), in squared grey
/// levels; 0 for a flat region or one that clips to nothing. Never fails.
float sharpness_eye_region(const media::Image& crop, const ml::FaceLandmarks& landmarks);

}  // namespace imaging::culling::signals
