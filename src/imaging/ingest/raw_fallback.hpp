#pragma once
// What an import does with a capture whose derivatives cannot be rendered:
// a RAW with a camera-rendered sibling imports the sibling instead.
#include <filesystem>
#include <functional>

#include "errors/imaging_error.hpp"
#include "imaging/ingest/ingest_result.hpp"

namespace imaging::ingest {

/// `capture` failed to render with `error`. When it is a RAW with a rendered
/// sibling the sibling's outcome from `process` is returned, with a failure
/// naming the RAW when the sibling became a row; otherwise the failure
/// "variant render failed: ...".
FileOutcome after_render_failure(const std::filesystem::path& capture, const errors::ImagingError& error,
                                 const std::function<FileOutcome(const std::filesystem::path&)>& process);

}  // namespace imaging::ingest
