/*
 * Checks the per-engagement records kept for camera bodies: a used or not-used status, counts of
 * photos and students for a body, and deletion of a body's photos. Calls go through camera_offsets
 * on the fixture's manifest, while query_text and execute_sql work on the same database by path,
 * to see stored text or to plant a value the API would not write. Rows of a second engagement are
 * mixed in to show that queries stay inside the one asked for.
 */
#include "cache/manifest/camera_offsets.hpp"

#include <gtest/gtest.h>

#include "cache/manifest/mobile_sessions.hpp"
#include "cache/manifest/record_fixture.hpp"

namespace {

using namespace cache::manifest;
using test_support::ManifestRecords;
using test_support::query_text;
using Counts = std::unordered_map<std::string, std::uint64_t>;

class CameraOffsets : public ManifestRecords {};

TEST_F(CameraOffsets, StatusIsUsedUntilWrittenAndKeptPerEngagement) {
  // With no row stored the answer is Used, not an error, so a caller need not create a row first.
  EXPECT_EQ(*camera_offsets::get_camera_offset_status(m(), "eng-1", "body"), CameraOffsetStatus::Used);
  ASSERT_TRUE(camera_offsets::upsert_camera_offset_status(m(), "eng-1", "body", CameraOffsetStatus::NotUsed));
  EXPECT_EQ(*camera_offsets::get_camera_offset_status(m(), "eng-1", "body"), CameraOffsetStatus::NotUsed);
  EXPECT_EQ(*camera_offsets::get_camera_offset_status(m(), "eng-2", "body"), CameraOffsetStatus::Used);
  const auto first = base::time_fmt::parse_rfc3339(
      query_text(path(), "SELECT updated_at FROM camera_offset_status WHERE engagement_id = 'eng-1'"));

  ASSERT_TRUE(camera_offsets::upsert_camera_offset_status(m(), "eng-1", "body", CameraOffsetStatus::Used));
  EXPECT_EQ(*camera_offsets::get_camera_offset_status(m(), "eng-1", "body"), CameraOffsetStatus::Used);
  // Count and status come back as one string. A second row for the same body would give "2", so
  // this shows that the write replaced the first row.
  EXPECT_EQ(query_text(path(), "SELECT count(*) || ' ' || status FROM camera_offset_status"), "1 used");
  const auto second = base::time_fmt::parse_rfc3339(
      query_text(path(), "SELECT updated_at FROM camera_offset_status WHERE engagement_id = 'eng-1'"));
  ASSERT_TRUE(first && second);
  // Equality is allowed because both writes can fall within one tick of the clock.
  EXPECT_GE(*second, *first);
}

TEST_F(CameraOffsets, ListingIsByBodyIdAndRefusesAnUnknownStatus) {
  EXPECT_TRUE(camera_offsets::list_camera_offset_statuses(m(), "eng-1")->empty());
  // b is written before a, so the expected order a, b comes from sorting and not from insertion.
  ASSERT_TRUE(camera_offsets::upsert_camera_offset_status(m(), "eng-1", "b", CameraOffsetStatus::NotUsed));
  ASSERT_TRUE(camera_offsets::upsert_camera_offset_status(m(), "eng-1", "a", CameraOffsetStatus::Used));
  ASSERT_TRUE(camera_offsets::upsert_camera_offset_status(m(), "eng-2", "c", CameraOffsetStatus::Used));
  const std::vector<std::pair<std::string, CameraOffsetStatus>> expected = {{"a", CameraOffsetStatus::Used},
                                                                            {"b", CameraOffsetStatus::NotUsed}};
  EXPECT_EQ(*camera_offsets::list_camera_offset_statuses(m(), "eng-1"), expected);

  // Stored values are matched by case: "Used" is not "used". One bad row makes the whole listing
  // fail instead of being skipped.
  test_support::execute_sql(path(), "UPDATE camera_offset_status SET status = 'Used' WHERE camera_offset_id = 'b';");
  const std::string message =
      "SQLite error: Conversion error from type Text at index: 1, unknown camera_offset_status value in manifest: "
      "Used";
  EXPECT_EQ(camera_offsets::list_camera_offset_statuses(m(), "eng-1").error().message(), message);
  // The index is the column's position in the query that ran, so the same bad value is reported at
  // 1 by the listing and at 0 here.
  EXPECT_EQ(camera_offsets::get_camera_offset_status(m(), "eng-1", "b").error().message(),
            "SQLite error: Conversion error from type Text at index: 0, unknown camera_offset_status value in "
            "manifest: Used");
}

TEST_F(CameraOffsets, CountsLeaveOutBodiesWithNothingToCount) {
  struct Seed {
    const char* id;
    std::optional<std::string> body;
    std::string bucket;  // SQL values of student and confidence
  };
  // x1 has a student although its confidence is unassigned, and c1 has neither. These two separate
  // counting by student from counting by confidence. n1 has no body and must appear in no count.
  const std::vector<Seed> seeds = {
      {"a1", "A", "'s1', 'high'"},        {"a2", "A", "'s1', 'high'"}, {"a3", "A", "'s2', 'high'"},
      {"a4", "A", "NULL, 'unassigned'"},  {"b1", "B", "'s1', 'high'"}, {"n1", std::nullopt, "'s3', 'high'"},
      {"c1", "C", "NULL, NULL"},          {"x1", "A", "'s7', 'unassigned'"},
  };
  for (const auto& seed : seeds) {
    add_photo(seed.id, "eng-1", seed.body);
    set(seed.id, "(bucket_student_id, bucket_confidence) = (" + seed.bucket + ")");
  }
  add_photo("other", "eng-2", "A");
  set("other", "bucket_student_id = 's9', bucket_confidence = 'unassigned'");

  // A's 5 photos are a1, a2, a3, a4 and x1; the eng-2 photo on the same body would make it 6.
  EXPECT_EQ(*camera_offsets::count_photos_by_camera_offset(m(), "eng-1"), (Counts{{"A", 5}, {"B", 1}, {"C", 1}}));
  // Students are counted once each: s1, s2 and s7 give A its 3, though s1 has two photos. C has no
  // student and is left out, not listed with 0.
  EXPECT_EQ(*camera_offsets::count_students_by_camera_offset(m(), "eng-1"), (Counts{{"A", 3}, {"B", 1}}));
  // The confidence decides, so x1 counts along with a4 despite its student, and c1 with a NULL
  // confidence does not.
  EXPECT_EQ(*camera_offsets::count_unassigned_photos_by_camera_offset(m(), "eng-1"), (Counts{{"A", 2}}));
  EXPECT_TRUE(camera_offsets::count_photos_by_camera_offset(m(), "eng-3")->empty());
}

TEST_F(CameraOffsets, DeletingABodysPhotosTouchesNothingElse) {
  add_photo("a1", "eng-1", "A");
  add_photo("a2", "eng-1", "A");
  add_photo("b1", "eng-1", "B");
  add_photo("none", "eng-1");
  add_photo("a-other", "eng-2", "A");
  // A status row and a mobile session also refer to body A. Both must outlive the photos.
  ASSERT_TRUE(camera_offsets::upsert_camera_offset_status(m(), "eng-1", "A", CameraOffsetStatus::NotUsed));
  ASSERT_TRUE(
      mobile_sessions::upsert_mobile_session(m(), {"eng-1", "s1", "t0", "t1", std::nullopt, 0, std::string("A"), "f"}));

  EXPECT_EQ(*camera_offsets::delete_photos_by_camera_offset(m(), "eng-1", "A"), 2u);
  // Nothing left to delete is a count of 0, not an error.
  EXPECT_EQ(*camera_offsets::delete_photos_by_camera_offset(m(), "eng-1", "A"), 0u);
  EXPECT_EQ(query_text(path(), "SELECT group_concat(id, ',') FROM (SELECT id FROM photos ORDER BY id)"),
            "a-other,b1,none");
  EXPECT_EQ(*camera_offsets::get_camera_offset_status(m(), "eng-1", "A"), CameraOffsetStatus::NotUsed);
  EXPECT_EQ(mobile_sessions::list_mobile_sessions(m(), "eng-1")->size(), 1u);
}

}  // namespace
