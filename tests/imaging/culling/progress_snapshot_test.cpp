/*
 * Checks how a set of photo rows is condensed into one progress reply. The rows of a case go
 * through tally_progress, and progress_reply_text turns the tally into JSON that is compared as a
 * whole string, so counts, status wording and key order are pinned together. Rows count when their
 * confidence is High or ManualOverride; the others affect neither the buckets nor the verdict
 * totals.
 */
#include "imaging/culling/progress_snapshot.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using cache::manifest::BucketConfidence;
using cache::manifest::CullDecision;
using cache::manifest::PhotoRow;
using imaging::culling::progress_reply_text;
using imaging::culling::tally_progress;

constexpr auto High = BucketConfidence::High;
constexpr auto Manual = BucketConfidence::ManualOverride;
constexpr auto Unassigned = BucketConfidence::Unassigned;
constexpr auto Pending = CullDecision::Pending;
constexpr auto Kept = CullDecision::Kept;
constexpr auto Rejected = CullDecision::Rejected;
constexpr auto Undecided = CullDecision::Undecided;

// Sets the three fields that the cases vary and leaves the rest of the PhotoRow at its defaults,
// so a difference between two replies can come from these three alone.
PhotoRow row(std::optional<std::string> student, std::optional<BucketConfidence> confidence, CullDecision decision) {
  PhotoRow photo;
  photo.bucket_student_id = std::move(student);
  photo.bucket_confidence = confidence;
  photo.cull_decision = decision;
  return photo;
}

struct SnapshotCase {
  std::string name;
  std::vector<PhotoRow> rows;
  std::string expected;  // the reply text
};

// A bucket is complete once none of its counted rows is Pending; Undecided counts as decided and
// is reported as review. In OneManualVerdictIsRunning s-1 holds one Pending and one Rejected row,
// so rejected is 1 while completedBuckets stays 0, and that single verdict is enough to leave
// "not_started".
const std::vector<SnapshotCase> k_snapshot_cases = {
    {"NoPhotos", {}, R"({"status":"not_started","completedBuckets":0,"totalBuckets":0,"kept":0,"rejected":0,"review":0})"},
    // Two students, and a bucketed row without a student in "unknown".
    {"AllPendingCountsEveryBucket",
     {row("s-1", High, Pending), row("s-1", Manual, Pending), row("s-2", High, Pending),
      row(std::nullopt, Manual, Pending), row(std::nullopt, High, Pending), row("s-3", Unassigned, Pending),
      row(std::nullopt, std::nullopt, Pending)},
     R"({"status":"not_started","completedBuckets":0,"totalBuckets":3,"kept":0,"rejected":0,"review":0})"},
    // Photos without a bucket take no part, whatever their verdicts.
    {"AllUnassignedHasNoBuckets",
     {row(std::nullopt, Unassigned, Rejected), row("s-1", Unassigned, Undecided), row("s-1", std::nullopt, Kept)},
     R"({"status":"not_started","completedBuckets":0,"totalBuckets":0,"kept":0,"rejected":0,"review":0})"},
    {"EveryBucketDecidedIsFinishedDespitePendingUnassigned",
     {row("s-1", High, Kept), row("s-1", High, Rejected), row("s-2", Manual, Undecided),
      row(std::nullopt, High, Undecided), row(std::nullopt, Unassigned, Pending), row(std::nullopt, std::nullopt, Pending)},
     R"({"status":"finished","completedBuckets":3,"totalBuckets":3,"kept":1,"rejected":1,"review":2})"},
    // One verdict set by hand before any cull.
    {"OneManualVerdictIsRunning",
     {row("s-1", High, Pending), row("s-1", High, Rejected), row("s-2", High, Pending)},
     R"({"status":"running","completedBuckets":0,"totalBuckets":2,"kept":0,"rejected":1,"review":0})"},
    {"OneManualVerdictOnTheOnlyCountedPhotoIsFinished",
     {row("s-1", High, Kept), row("s-2", Unassigned, Pending)},
     R"({"status":"finished","completedBuckets":1,"totalBuckets":1,"kept":1,"rejected":0,"review":0})"},
    // A cull stopped after its first bucket.
    {"StoppedHalfWayIsRunning",
     {row("S10", High, Kept), row("S10", High, Undecided), row("S2", High, Pending), row("S2", High, Pending)},
     R"({"status":"running","completedBuckets":1,"totalBuckets":2,"kept":1,"rejected":0,"review":1})"},
};

class TallyProgress : public testing::TestWithParam<SnapshotCase> {};

TEST_P(TallyProgress, GivesTheSnapshot) {
  EXPECT_EQ(progress_reply_text(tally_progress(GetParam().rows)), GetParam().expected);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores; googletest refuses others.
INSTANTIATE_TEST_SUITE_P(Cases, TallyProgress, testing::ValuesIn(k_snapshot_cases),
                         [](const auto& info) { return info.param.name; });

// No snapshot gives a bare JSON null, unlike an empty list of rows, which gives a full object of
// zeros.
TEST(ProgressReplyText, IsNullWithoutASnapshot) { EXPECT_EQ(progress_reply_text(std::nullopt), "null"); }

}  // namespace
