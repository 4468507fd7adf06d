#include "imaging/model_install/catalogue.hpp"

#include <array>

namespace imaging::model_install {

#ifdef LF_STANDIN_MODEL_CATALOGUE
// A local build's stand-in models, pinned from the files its build wrote for
// the service stand-in to serve (a source generated in the build tree).
std::span<const ModelPin> standin_model_catalogue();
#endif

namespace {

// No file hashes to this text (it is not hexadecimal), so a model whose
// distributed file is not yet known to this build can never be installed or
// used: it fails closed until its real digest and size are pinned here.
const std::string k_unpublished_digest(64, 'x');

constexpr std::uint64_t k_mib = 1024 * 1024;

const std::array<ModelPin, 4>& catalogue() {
  static const std::array<ModelPin, 4> pins = {{
      // Upper bounds for the files the service will distribute.
      {"centerface", "centerface.onnx", k_unpublished_digest, 16 * k_mib},
      {"face_landmarker", "face_landmark_with_attention.onnx", k_unpublished_digest, 8 * k_mib},
      {"eye_state", "open_closed_eye.onnx", "4daa100034482525a26c9afb9297c16580a531189e66e3d2b2ac7d32becfd593", 46'164},
      {"expression", "expression.onnx", k_unpublished_digest, 64 * k_mib},
  }};
  return pins;
}

}  // namespace

std::span<const ModelPin> shipped_model_catalogue() { return catalogue(); }

std::span<const ModelPin> model_catalogue() {
#ifdef LF_STANDIN_MODEL_CATALOGUE
  return standin_model_catalogue();
#else
  return shipped_model_catalogue();
#endif
}

std::uint64_t required_install_bytes() {
  std::uint64_t total = 1024 * k_mib;
  for (const auto& pin : model_catalogue()) total += pin.pinned_size;
  return total;
}

base::Result<ModelPin, errors::CommandError> require_pin(std::string_view id) {
  for (const auto& pin : model_catalogue())
    if (pin.id == id) return pin;
  return base::fail(errors::CommandError(errors::CommandErrorCode::ModelUnavailable,
                                         "model id is not in the bundled model list"));
}

base::Result<void, errors::ImagingError> validate_local_filename(std::string_view name) {
  const bool unsafe = name.empty() || name == "." || name == ".." ||
                      name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
  if (unsafe)
    return base::fail(errors::ImagingError(errors::ImagingError::PathUnresolved{
        "invalid local_filename (rejected for path-traversal safety): " + std::string(name)}));
  return {};
}

}  // namespace imaging::model_install
