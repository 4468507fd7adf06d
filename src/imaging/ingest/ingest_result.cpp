/*
 * Turns the running tally of an import into its answer and writes that answer as JSON. The tally
 * comes in by value, so its failure list is moved on rather than copied, and ordered_json keeps
 * the keys in the order they are set here.
 */
#include "imaging/ingest/ingest_result.hpp"

#include <nlohmann/json.hpp>

namespace imaging::ingest {

IngestResult to_result(IngestTally tally, std::optional<bucketing::BucketingSummary> bucketing) {
  IngestResult result;
  result.indexed = tally.indexed;
  result.skipped_duplicates = tally.skipped_duplicates;
  // Counted before the next line moves the list away, after which the tally could no longer give
  // the number.
  result.failed = tally.failures.size();
  result.failures = std::move(tally.failures);
  result.bucketing = bucketing;
  return result;
}

void to_json(nlohmann::ordered_json& out, const IngestFailure& failure) {
  out = nlohmann::ordered_json::object();
  out["filename"] = failure.filename;
  out["reason"] = failure.reason;
  if (failure.code) out["code"] = std::string(errors::code_json_text(*failure.code));
}

void to_json(nlohmann::ordered_json& out, const IngestResult& result) {
  out = nlohmann::ordered_json::object();
  out["indexed"] = result.indexed;
  out["skippedDuplicates"] = result.skipped_duplicates;
  out["failed"] = result.failed;
  out["failures"] = result.failures;
  if (result.bucketing)
    out["bucketing"] = *result.bucketing;
  else
    out["bucketing"] = nullptr;
}

}  // namespace imaging::ingest
