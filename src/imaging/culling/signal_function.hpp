#pragma once
// What the bucket processing calls for each photo: the cull binds the face
// stack to its model pools; the corpus tools bring a function of their own.
#include <functional>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/culling/face_stack.hpp"

namespace imaging::culling {

/// (row, decoded preview or null when decoding failed, profile). Called from
/// the data-parallel workers, many photos at once.
using SignalFunction = std::function<base::Result<FaceStackOutput, errors::ImagingError>(
    const cache::manifest::PhotoRow& row, const media::Image* image, const signals::ScoringProfile& profile)>;

}  // namespace imaging::culling
