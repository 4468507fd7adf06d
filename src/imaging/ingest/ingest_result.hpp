#pragma once
// What an import answers: the totals, the files that did not become photos
// and the bucketing pass that followed.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cache/manifest/types.hpp"
#include "errors/command_error.hpp"
#include "imaging/bucketing/progress.hpp"

namespace imaging::ingest {

/// One file that did not become a photo.
struct IngestFailure {
  std::string filename;
  std::string reason;
  std::optional<errors::CommandErrorCode> code;
  bool operator==(const IngestFailure&) const = default;
};

/// What the work on one file gives the manifest writer: a row to insert, a
/// failure, or both when a RAW that could not be rendered was replaced by its
/// camera JPEG (the failure names the RAW).
struct FileOutcome {
  std::optional<cache::manifest::NewPhotoRow> row;
  std::optional<IngestFailure> failure;
};

/// The running totals of one import, owned by the manifest writer.
struct IngestTally {
  std::vector<IngestFailure> failures;  // in the order the writer received them
  std::vector<std::string> inserted;    // photo ids, in insertion order
  std::uint64_t indexed = 0;
  std::uint64_t skipped_duplicates = 0;
};

struct IngestResult {
  std::uint64_t indexed = 0;
  std::uint64_t skipped_duplicates = 0;
  std::uint64_t failed = 0;
  std::vector<IngestFailure> failures;
  std::optional<bucketing::BucketingSummary> bucketing;
};

IngestResult to_result(IngestTally tally, std::optional<bucketing::BucketingSummary> bucketing);

/// "code" is left out when absent.
void to_json(nlohmann::ordered_json& out, const IngestFailure& failure);
/// "bucketing" is always written, null when no pass ran.
void to_json(nlohmann::ordered_json& out, const IngestResult& result);

}  // namespace imaging::ingest
