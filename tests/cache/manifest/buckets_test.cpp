/*
 * Exercises the writes that give photos a student bucket and the cull results that go with it:
 * batch verdicts with burst indexes, automatic and manual reassignment, bulk unassignment and
 * adoption of cloud assignments. The tests seed rows through the fixture's add_photo and set, call
 * a buckets function on m(), then read rows back with photo() and compare fields or whole rows.
 * Where a batch must fail as a unit, the rows are captured first and must be equal afterwards.
 * Several tests also check that the shared connection is not left inside a transaction.
 */
#include "cache/manifest/buckets.hpp"

#include <gtest/gtest.h>

#include <map>

#include "cache/manifest/record_fixture.hpp"

namespace {

using namespace cache::manifest;
using cache::manifest::CloudStudentAssignment;
using test_support::ManifestRecords;

class Buckets : public ManifestRecords {
 protected:
  // Maps id to full row, so a single equality between two snapshots covers the fields of several
  // photos at once, including updated_at.
  std::map<std::string, PhotoRow> snapshot(const std::vector<std::string>& ids) const {
    std::map<std::string, PhotoRow> out;
    for (const auto& id : ids) out[id] = photo(id);
    return out;
  }
};

TEST_F(Buckets, BucketVerdictsAndBurstsAreWrittenTogether) {
  for (const char* id : {"a", "b", "c"}) add_photo(id);
  set("c", "burst_index = 9");
  // b has no face signals and a rating of -1, next to a with every field filled, so both shapes
  // pass through one batch.
  const std::vector<CullVerdictRow> verdicts = {
      {"a", 0.9, CullDecision::Kept, 5, std::string("{\"f\":1}")},
      {"b", 0.2, CullDecision::Rejected, -1, std::nullopt},
  };
  // Being absent from this list differs from being listed without an index: c is absent and keeps
  // its 9, while b is listed with none and ends with none. An id without a photo, here "gone", is
  // ignored in the burst list, although in the verdict list it fails the call.
  const std::vector<BurstWrite> bursts = {{"a", 1}, {"b", std::nullopt}, {"gone", 4}};
  ASSERT_TRUE(buckets::write_bucket_verdicts_atomic(m(), verdicts, bursts));

  const auto a = photo("a"), b = photo("b"), c = photo("c");
  EXPECT_EQ(a.cull_decision, CullDecision::Kept);
  EXPECT_EQ(a.cull_score, 0.9);
  EXPECT_EQ(a.xmp_rating, 5);
  EXPECT_EQ(a.face_signals_json, "{\"f\":1}");
  EXPECT_EQ(a.burst_index, 1);
  EXPECT_EQ(b.cull_decision, CullDecision::Rejected);
  EXPECT_FALSE(b.burst_index);
  EXPECT_EQ(c.burst_index, 9);  // no burst write: keeps its index
  EXPECT_EQ(c.cull_decision, CullDecision::Pending);
  // The batch must take its timestamp once. A clock read per row could give a and b different
  // values.
  EXPECT_EQ(a.updated_at, b.updated_at);
  // A verdict written by this path does not count as a decision made by hand.
  EXPECT_FALSE(a.manually_decided);

  // An empty batch is a success, and it too must leave no transaction open behind it.
  ASSERT_TRUE(buckets::write_bucket_verdicts_atomic(m(), {}, {}));
  EXPECT_FALSE(m().connection().in_transaction());
}

TEST_F(Buckets, AVerdictForAMissingPhotoUndoesTheWholeBucket) {
  for (const char* id : {"a", "b"}) add_photo(id);
  const auto before = snapshot({"a", "b"});
  // The missing photo stands between two real ones, so a may already be written when it is met.
  // Equality with the earlier snapshot then shows that a's verdict was undone as well, not just
  // that b was never reached.
  const std::vector<CullVerdictRow> verdicts = {
      {"a", 0.9, CullDecision::Kept, 5, std::nullopt},
      {"ghost", 0.5, CullDecision::Kept, 5, std::nullopt},
      {"b", 0.1, CullDecision::Rejected, -1, std::nullopt},
  };
  const auto result = buckets::write_bucket_verdicts_atomic(m(), verdicts, {{"a", 1}, {"b", 2}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Photo not found: ghost");
  EXPECT_EQ(snapshot({"a", "b"}), before);
  EXPECT_FALSE(m().connection().in_transaction());
}

TEST_F(Buckets, AutomaticAssignmentLeavesTheVerdict) {
  add_photo("p");
  set("p", "cull_decision = 'kept', burst_index = 3");
  // Assigning a student here changes the bucket fields and leaves verdict and burst index alone,
  // in contrast to manual_rebucket_photo, which resets them.
  ASSERT_TRUE(buckets::update_bucket_assignment(m(), "p", std::string("s1"), BucketConfidence::High));
  auto row = photo("p");
  EXPECT_EQ(row.bucket_student_id, "s1");
  EXPECT_EQ(row.bucket_confidence, BucketConfidence::High);
  EXPECT_EQ(row.cull_decision, CullDecision::Kept);
  EXPECT_EQ(row.burst_index, 3);
  // Passing no student clears the stored one; it does not mean "leave as it is".
  ASSERT_TRUE(buckets::update_bucket_assignment(m(), "p", std::nullopt, BucketConfidence::Unassigned));
  EXPECT_FALSE(photo("p").bucket_student_id);
  EXPECT_EQ(buckets::update_bucket_assignment(m(), "ghost", std::nullopt, BucketConfidence::High).error().message(),
            "Photo not found: ghost");
}

TEST_F(Buckets, ManualRebucketInvalidatesTheVerdictButNotTheRest) {
  add_photo("p");
  set("p",
      "bucket_student_id = 's1', bucket_confidence = 'high', cull_score = 0.8, cull_decision = 'kept', "
      "xmp_rating = 5, burst_index = 2, cluster_id = 'c', face_signals_json = '{}', manually_decided = 1, "
      "status = 'edited', export_filename = 'IMG_1', gallery_photo_id = 'g'");
  // The second pass runs on the row the first one left: first the student is taken away from a
  // fully judged photo, then "s2" is given to one that is already pending.
  for (const std::optional<std::string>& student : {std::optional<std::string>(), std::optional<std::string>("s2")}) {
    // The expectation starts as a copy of the stored row, so fields not overwritten below, such as
    // status, export_filename, gallery_photo_id and manually_decided, must survive the call.
    auto expected = photo("p");
    ASSERT_TRUE(buckets::manual_rebucket_photo(m(), "p", student));
    const auto row = photo("p");
    expected.bucket_student_id = student;
    expected.bucket_confidence = BucketConfidence::ManualOverride;
    expected.cull_decision = CullDecision::Pending;
    expected.cull_score = expected.xmp_rating = std::nullopt;
    expected.burst_index = std::nullopt;
    expected.cluster_id = expected.face_signals_json = std::nullopt;
    // The new timestamp cannot be predicted, so it is copied from the result to keep it out of the
    // whole-row comparison.
    expected.updated_at = row.updated_at;
    EXPECT_EQ(row, expected);
  }
  EXPECT_EQ(buckets::manual_rebucket_photo(m(), "ghost", std::nullopt).error().message(), "Photo not found: ghost");
  EXPECT_FALSE(m().connection().in_transaction());
}

TEST_F(Buckets, UnassigningIsAllOrNothingAndKeepsVerdicts) {
  for (const char* id : {"a", "b"}) {
    add_photo(id);
    set(id, "bucket_student_id = 's1', bucket_confidence = 'high', cull_decision = 'kept', burst_index = 1");
  }
  ASSERT_TRUE(buckets::unassign_photos_keep_verdict(m(), {}));
  const auto before = snapshot({"a", "b"});
  // Again the missing id comes second of three, so a partial update of a would show up in the
  // snapshot comparison.
  const auto missing = buckets::unassign_photos_keep_verdict(m(), {"a", "ghost", "b"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Photo not found: ghost");
  EXPECT_EQ(snapshot({"a", "b"}), before);

  ASSERT_TRUE(buckets::unassign_photos_keep_verdict(m(), {"a", "b"}));
  for (const char* id : {"a", "b"}) {
    const auto row = photo(id);
    EXPECT_FALSE(row.bucket_student_id);
    // Taking the student away by hand is recorded as ManualOverride, not Unassigned, so the row
    // still tells that a person made the choice.
    EXPECT_EQ(row.bucket_confidence, BucketConfidence::ManualOverride);
    EXPECT_EQ(row.cull_decision, CullDecision::Kept);
    EXPECT_EQ(row.burst_index, 1);
  }
}

// One photo per case, whose cloud photo id is the case name; all entries go
// in one call.
struct AdoptionCase {
  std::string name;
  std::string stored;  // SQL values of the photo's student and confidence
  std::optional<std::string> entry_student;
  // Decides whether the burst index must be gone afterwards. Three cases set it, which is the
  // count the call has to return.
  bool changes;
  std::optional<std::string> student;  // afterwards
  std::optional<BucketConfidence> confidence;
};

TEST_F(Buckets, CloudAssignmentsChangeOnlyRowsWhoseStudentDiffers) {
  // What matters is whether the student differs, not the confidence. StudentMoved loses its manual
  // override because s1 becomes s2, while NoneStaysNone keeps its override because there was no
  // student before and there is none after.
  const std::vector<AdoptionCase> cases = {
      {"SameStudent", "'s1', 'high'", "s1", false, "s1", BucketConfidence::High},
      {"StudentWithdrawn", "'s1', 'high'", std::nullopt, true, std::nullopt, BucketConfidence::Unassigned},
      {"StudentFromNone", "NULL, 'manual_override'", "s9", true, "s9", BucketConfidence::High},
      {"StudentMoved", "'s1', 'manual_override'", "s2", true, "s2", BucketConfidence::High},
      {"NoneStaysNone", "NULL, 'manual_override'", std::nullopt, false, std::nullopt,
       BucketConfidence::ManualOverride},
  };
  std::vector<CloudStudentAssignment> entries;
  for (const auto& c : cases) {
    add_photo(c.name);
    set(c.name, "(bucket_student_id, bucket_confidence) = (" + c.stored +
                    "), gallery_photo_id = '" + c.name + "', burst_index = 4, cull_decision = 'kept', "
                    "cull_score = 0.5, xmp_rating = 5, manually_decided = 1");
    entries.push_back({c.name, c.entry_student});
  }
  // This photo of another engagement carries the same cloud photo id as the StudentMoved case, so
  // matching on the cloud id alone would wrongly change it too.
  add_photo("elsewhere", "eng-2");
  set("elsewhere", "gallery_photo_id = 'StudentMoved', bucket_student_id = 's1', burst_index = 4");
  const auto untouched = photo("elsewhere");
  // An entry whose cloud id belongs to no photo is skipped: it neither fails the call nor adds to
  // the count.
  entries.push_back({"not-published", "s1"});

  const auto changed = buckets::apply_cloud_student_assignments(m(), "eng-1", entries);
  ASSERT_TRUE(changed) << changed.error().message();
  // StudentWithdrawn, StudentFromNone and StudentMoved make up the 3. The two cases with an equal
  // student and the unmatched entry add nothing.
  EXPECT_EQ(*changed, 3u);
  for (const auto& c : cases) {
    const auto row = photo(c.name);
    EXPECT_EQ(row.bucket_student_id, c.student) << c.name;
    EXPECT_EQ(row.bucket_confidence, c.confidence) << c.name;
    // A changed student drops the burst index, 4 before the call, but the verdict, score and
    // manual flag checked below stay.
    EXPECT_EQ(row.burst_index, c.changes ? std::nullopt : std::optional<std::int64_t>(4)) << c.name;
    EXPECT_EQ(row.cull_decision, CullDecision::Kept) << c.name;
    EXPECT_EQ(row.cull_score, 0.5) << c.name;
    EXPECT_TRUE(row.manually_decided) << c.name;
  }
  EXPECT_EQ(photo("elsewhere"), untouched);
  // Sending the same entries again finds no differing student, so repeating the call is harmless
  // and reports 0.
  EXPECT_EQ(*buckets::apply_cloud_student_assignments(m(), "eng-1", entries), 0u);  // already adopted
}

}  // namespace
