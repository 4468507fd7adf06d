#pragma once
// Reference mode's work on one capture: hashed where it lies, rendered, read
// for metadata and turned into a row. Nothing is written beside the source.
#include <filesystem>

#include "imaging/ingest/file_job.hpp"
#include "imaging/ingest/ingest_result.hpp"

namespace imaging::ingest::reference {

/// Never fails: what goes wrong is the outcome's failure naming the file.
FileOutcome process_one_reference_file(const std::filesystem::path& capture, const FileJob& job);

}  // namespace imaging::ingest::reference
