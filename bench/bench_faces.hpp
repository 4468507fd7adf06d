#pragma once
// What the face benchmarks share: the compute-realistic stand-in models and
// the faces they are painted to find.
#include <cstdint>
#include <filesystem>

#include "imaging/media/image.hpp"

namespace bench {

struct FaceModelFiles {
  std::filesystem::path detector, landmarker, eye_state, expression;
};

/// The stand-in detector, landmarker and expression models, written into the
/// bench cache on first use, and the real eye network the tests use. Empty
/// paths when the models could not be generated.
const FaceModelFiles& face_model_files();

/// Paints a 96-pixel face at (x0, y0) as the stand-in detector reads it: the
/// centre cell is the heatmap's peak, the green around it sets a 95-pixel box
/// and the blue a zero offset, whichever cell a resize moves the peak to.
/// Bright faces have plainly open eyes, darker ones eyes in the band the eye
/// network decides. The face must lie inside the photo.
void paint_face(imaging::media::Image& photo, std::uint32_t x0, std::uint32_t y0, bool bright);

}  // namespace bench
