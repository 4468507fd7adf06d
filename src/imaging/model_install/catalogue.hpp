#pragma once
// The model files this build accepts: one pinned file per model id, with its
// SHA-256 and the largest size its download may have.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "errors/imaging_error.hpp"

namespace imaging::model_install {

struct ModelPin {
  std::string id;
  std::string local_filename;
  std::string expected_sha256;  // 64 lower-case hexadecimal characters
  std::uint64_t pinned_size = 0;
};

/// The four models this build installs, in the order centerface,
/// face_landmarker, eye_state, expression: a local build's are the stand-in
/// models its service stand-in serves, qa and prod builds' the shipped ones.
std::span<const ModelPin> model_catalogue();

/// The files the service distributes to qa and prod builds. Those not yet
/// known carry a digest no file matches, so they fail closed.
std::span<const ModelPin> shipped_model_catalogue();

/// The space an install of the models asks for: 1 GiB plus the four pinned
/// sizes.
std::uint64_t required_install_bytes();

/// The catalogue entry of `id` (compared exactly), or model_unavailable
/// "model id is not in the bundled model list".
base::Result<ModelPin, errors::CommandError> require_pin(std::string_view id);

/// Refuses (`PathUnresolved`) a name that is empty, ".", "..", or holds '/',
/// '\' or NUL: the name is joined to the models folder.
base::Result<void, errors::ImagingError> validate_local_filename(std::string_view name);

}  // namespace imaging::model_install
