/*
 * Builds a cloud student assignment from either JSON shape, object or two-element array. Both
 * shapes are reduced to a cloud id and an optional student value and then pass through the same
 * type checks, so they accept the same values.
 */
#include "cache/manifest/cloud_student_assignment_json.hpp"

#include <nlohmann/json.hpp>

#include <optional>

namespace cache::manifest {

namespace {

using Json = nlohmann::ordered_json;

// The number 5 as the cloud id gives "invalid type: number, expected a string".
std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + std::string(value.type_name()) + ", expected " + std::string(expected);
}

base::Result<std::string, std::string> cloud_photo_id(const Json& value) {
  if (!value.is_string()) return base::fail(invalid_type(value, "a string"));
  return value.get<std::string>();
}

base::Result<std::optional<std::string>, std::string> student_id(const Json& value) {
  if (value.is_null()) return std::optional<std::string>();
  if (!value.is_string()) return base::fail(invalid_type(value, "a string or null"));
  return std::optional<std::string>(value.get<std::string>());
}

// A null `student` pointer means the key was missing; a JSON null arrives as a real pointer. Both
// leave student_id empty. The cloud id is checked first, so its error wins when both values are
// bad.
base::Result<CloudStudentAssignment, std::string> assemble(const Json& cloud, const Json* student) {
  auto id = cloud_photo_id(cloud);
  if (!id) return base::fail(std::move(id).error());
  CloudStudentAssignment out{std::move(id).value(), std::nullopt};
  if (student != nullptr) {
    auto named = student_id(*student);
    if (!named) return base::fail(std::move(named).error());
    out.student_id = std::move(named).value();
  }
  return out;
}

}  // namespace

base::Result<CloudStudentAssignment, std::string> cloud_student_assignment_from_json(const Json& value) {
  if (value.is_object()) {
    const auto cloud = value.find("cloudPhotoId");
    if (cloud == value.end()) return base::fail(std::string("missing field `cloudPhotoId`"));
    const auto student = value.find("studentId");
    return assemble(*cloud, student == value.end() ? nullptr : &*student);
  }
  if (value.is_array()) {
    // Checked before indexing, since reading past a const array is undefined. An array can't omit
    // the student: ["a"] is refused, ["a", null] is accepted.
    if (value.size() != 2)
      return base::fail("invalid length " + std::to_string(value.size()) +
                        ", expected struct CloudStudentAssignment with 2 elements");
    return assemble(value[0], &value[1]);
  }
  return base::fail(invalid_type(value, "struct CloudStudentAssignment"));
}

}  // namespace cache::manifest
