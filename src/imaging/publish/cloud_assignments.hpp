#pragma once
// The students the cloud gallery attributes to published photos,
// adopted into the engagement's buckets in one transaction.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cache/manifest/cloud_student_assignment.hpp"
#include "errors/manifest_error.hpp"
#include "lib/command_table.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::publish::gallery_publish {

/// The work of `apply_cloud_student_assignments`: the number of photo rows
/// whose student changed; all entries or none.
base::Result<std::uint64_t, errors::ManifestError> apply_cloud_student_assignments(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id,
    const std::vector<cache::manifest::CloudStudentAssignment>& entries);

}  // namespace imaging::publish::gallery_publish

template <>
struct lib::ArgReader<std::vector<cache::manifest::CloudStudentAssignment>> {
  static base::Result<std::vector<cache::manifest::CloudStudentAssignment>, std::string> read(const Json& value);
};
