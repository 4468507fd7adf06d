#pragma once
// The student that the service's gallery records for one published photo.
#include <optional>
#include <string>

namespace cache::manifest {

struct CloudStudentAssignment {
  /// The service's id of the photo in the cloud gallery, compared exactly
  /// with a photo's stored cloud photo id.
  std::string cloud_photo_id;
  /// Absent: the gallery attributes the photo to no student.
  std::optional<std::string> student_id;

  bool operator==(const CloudStudentAssignment&) const = default;
};

}  // namespace cache::manifest
