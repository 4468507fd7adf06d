/*
 * Decodes the list of cloud assignments that a command receives, and passes such a list to the
 * manifest's bucket code, logging how many rows changed against how many entries came in. Decoding
 * stops at the first bad element, so a partly read list is never returned.
 */
#include "imaging/publish/cloud_assignments.hpp"

#include <nlohmann/json.hpp>

#include "cache/manifest/buckets.hpp"
#include "cache/manifest/cloud_student_assignment_json.hpp"
#include "imaging/publish/log_targets.hpp"
#include "logging/log.hpp"

namespace imaging::publish::gallery_publish {

base::Result<std::uint64_t, errors::ManifestError> apply_cloud_student_assignments(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id,
    const std::vector<cache::manifest::CloudStudentAssignment>& entries) {
  auto changed = cache::manifest::buckets::apply_cloud_student_assignments(manifest, engagement_id, entries);
  // The error goes back to the caller unlogged; the line below is written only on success.
  if (!changed) return base::fail(std::move(changed).error());
  LF_INFO(k_gallery_publish_target, "apply_cloud_student_assignments: changed " + std::to_string(changed.value()) +
                                        " of " + std::to_string(entries.size()) + " for engagement " +
                                        std::string(engagement_id));
  return changed.value();
}

}  // namespace imaging::publish::gallery_publish

base::Result<std::vector<cache::manifest::CloudStudentAssignment>, std::string>
lib::ArgReader<std::vector<cache::manifest::CloudStudentAssignment>>::read(const Json& value) {
  // The message names the JSON type found: an object gives "type must be array, but is object".
  if (!value.is_array()) return base::fail("type must be array, but is " + std::string(value.type_name()));
  std::vector<cache::manifest::CloudStudentAssignment> entries;
  entries.reserve(value.size());
  for (const auto& element : value) {
    auto entry = cache::manifest::cloud_student_assignment_from_json(element);
    if (!entry) return base::fail(std::move(entry).error());
    entries.push_back(std::move(entry).value());
  }
  return entries;
}
