/*
 * Checks how a cloud student assignment is read from JSON, as an object or as a two-element array,
 * and which error text a malformed one gives. Success and failure are flattened into one string,
 * so a single comparison serves the whole table.
 */
#include "cache/manifest/cloud_student_assignment_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using cache::manifest::cloud_student_assignment_from_json;

struct ReadCase {
  std::string name;
  std::string json;
  std::string expected;  // "cloud|student" ("-" for none), or the error text
};
// GoogleTest calls this to print a parameter, so a failure shows the case name.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadCloudStudentAssignment : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadCloudStudentAssignment, GivesTheEntryOrNamesTheField) {
  const auto read = cloud_student_assignment_from_json(nlohmann::ordered_json::parse(GetParam().json));
  // An absent student prints as "-", while an empty cloud id prints as nothing, giving "|-".
  const std::string got = read ? read->cloud_photo_id + "|" + read->student_id.value_or("-") : read.error();
  EXPECT_EQ(got, GetParam().expected);
}

// A missing student and a null one read the same in the object form, and unknown keys are ignored.
// The array form needs both elements, with null for no student. The cloud id must be a string but
// may be empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCloudStudentAssignment,
    testing::Values(ReadCase{"Both", R"({"cloudPhotoId":"c1","studentId":"s1"})", "c1|s1"},
                    ReadCase{"StudentNull", R"({"studentId":null,"cloudPhotoId":"c1"})", "c1|-"},
                    ReadCase{"StudentMissing", R"({"cloudPhotoId":"","extra":[1]})", "|-"},
                    ReadCase{"ArrayForm", R"(["c1","s1"])", "c1|s1"},
                    ReadCase{"ArrayFormNull", R"(["c1",null])", "c1|-"},
                    ReadCase{"CloudMissing", R"({"studentId":"s1"})", "missing field `cloudPhotoId`"},
                    ReadCase{"CloudNull", R"({"cloudPhotoId":null})", "invalid type: null, expected a string"},
                    ReadCase{"StudentNumber", R"({"cloudPhotoId":"c","studentId":7})",
                             "invalid type: number, expected a string or null"},
                    ReadCase{"ArrayTooShort", R"(["c1"])",
                             "invalid length 1, expected struct CloudStudentAssignment with 2 elements"},
                    ReadCase{"NotAnEntry", R"("c1")", "invalid type: string, expected struct CloudStudentAssignment"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
