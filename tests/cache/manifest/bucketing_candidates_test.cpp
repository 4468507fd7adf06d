/*
 * Checks the narrow photo listing used for bucketing, and the writer that stores bucket
 * assignments, on a manifest with test records. The listing must equal what the full photo rows
 * yield once reduced to candidates, so the two queries cannot drift apart. The writer is prepared
 * once and then used for several photos, each write standing on its own.
 */
#include <gtest/gtest.h>

#include "cache/manifest/buckets.hpp"
#include "cache/manifest/photos.hpp"
#include "cache/manifest/record_fixture.hpp"

namespace {

using namespace cache::manifest;
using test_support::ManifestRecords;

class BucketingCandidates : public ManifestRecords {};

TEST_F(BucketingCandidates, ListTheEngagementsPhotosAsTheWholeRowsWouldGiveThem) {
  add_photo("late");
  add_photo("early", "eng-1", "cam-A");
  add_photo("published");
  add_photo("other", "eng-2");
  set("late", "capture_time = '2024-05-01T12:00:00Z', bucket_confidence = 'manual_override'");
  set("early", "capture_time = '2024-05-01T08:00:00Z', bucket_confidence = 'high'");
  set("published", "capture_time = '2024-05-01T09:00:00Z', gallery_photo_id = 'g-1'");

  const auto listed = buckets::list_bucketing_candidates(m(), "eng-1");
  ASSERT_TRUE(listed) << listed.error().message();
  const auto whole = photos::list_by_engagement(m(), "eng-1");
  ASSERT_TRUE(whole);
  std::vector<buckets::BucketingCandidate> expected;
  // The expected list is derived from the whole rows, so a change in order or in a mapped field on
  // one side makes the comparison fail.
  for (const auto& row : whole.value()) expected.push_back(buckets::bucketing_candidate(row));
  EXPECT_EQ(listed.value(), expected);
  // Four photos were added; the one in eng-2 must not be listed.
  ASSERT_EQ(listed.value().size(), 3u);
  // Capture time sets the order, not insertion: "early" at 08:00 comes before "published" at 09:00
  // and "late" at 12:00.
  EXPECT_EQ(listed.value()[0],
            (buckets::BucketingCandidate{"early", "2024-05-01T08:00:00Z", "cam-A", false, BucketConfidence::High}));
  // Published follows from the stored gallery photo id, which "published" alone was given.
  EXPECT_TRUE(listed.value()[1].published);
  EXPECT_EQ(listed.value()[2].bucket_confidence, BucketConfidence::ManualOverride);
}

TEST_F(BucketingCandidates, AStoredConfidenceOutsideTheEnumerationIsAnError) {
  add_photo("a");
  set("a", "bucket_confidence = 'certain'");
  const auto listed = buckets::list_bucketing_candidates(m(), "eng-1");
  ASSERT_FALSE(listed);
  // An unknown confidence must not turn into a default, and the message names the stored text so
  // the bad row can be found.
  EXPECT_NE(listed.error().message().find("certain"), std::string::npos) << listed.error().message();
}

TEST_F(BucketingCandidates, TheWriterCommitsEachWriteAndRefusesAMissingPhoto) {
  add_photo("a");
  add_photo("b");
  auto writer = buckets::BucketAssignmentWriter::prepare(m());
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->write("a", std::string("s-1"), BucketConfidence::High));
  // Visible to another connection at once: no transaction is held open.
  EXPECT_EQ(count("bucket_student_id = 's-1' AND bucket_confidence = 'high'"), 1);
  // An update that matches no row is no error to the database, so the writer itself has to notice
  // that the photo is missing.
  const auto missing = writer->write("gone", std::nullopt, BucketConfidence::Unassigned);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Photo not found: gone");
  // The same writer must go on working after a refused write. No student is stored as NULL.
  ASSERT_TRUE(writer->write("b", std::nullopt, BucketConfidence::Unassigned));
  EXPECT_EQ(count("bucket_student_id IS NULL AND bucket_confidence = 'unassigned'"), 1);
}

}  // namespace
