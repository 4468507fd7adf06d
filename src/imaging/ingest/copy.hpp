#pragma once
// Copy mode's work on one capture: copied into the staging folder while it
// is hashed, rendered, read for metadata and turned into a row.
#include <filesystem>

#include "imaging/ingest/file_job.hpp"
#include "imaging/ingest/ingest_result.hpp"

namespace imaging::ingest::copy {

/// Never fails: what goes wrong is the outcome's failure naming the file.
FileOutcome process_one_file(const std::filesystem::path& capture, const FileJob& job);

}  // namespace imaging::ingest::copy
