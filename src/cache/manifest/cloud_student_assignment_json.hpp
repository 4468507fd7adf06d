#pragma once
// Reading a cloud student assignment from the interface's JSON.
#include <nlohmann/json_fwd.hpp>

#include <string>

#include "base/result.hpp"
#include "cache/manifest/cloud_student_assignment.hpp"

namespace cache::manifest {

/// An object with "cloudPhotoId" (a string, required) and "studentId" (a
/// string or null; missing means none), other keys ignored; or the array of
/// those two values in that order. Any other shape or type is an error whose
/// text names the field, e.g. "missing field `cloudPhotoId`".
base::Result<CloudStudentAssignment, std::string> cloud_student_assignment_from_json(
    const nlohmann::ordered_json& value);

}  // namespace cache::manifest
