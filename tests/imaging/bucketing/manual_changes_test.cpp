/*
 * Tests the two commands that change a photo's bucket by hand, rebucket_photo for one photo and
 * unassign_photos for a list. Each test starts from a Shoot, an engagement whose photos a real
 * bucketing pass has already assigned, and sends commands to an app on the same data folder. The
 * results are then read back from the manifest. The tests cover what a manual change does to the
 * culling verdict, that a later pass respects it, and which refusal wins when several apply.
 */
#include "imaging/bucketing/manual_changes.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cache/manifest/engagement_state.hpp"
#include "imaging/bucketing/engagement_fixture.hpp"
#include "imaging/bucketing/pass.hpp"
#include "lib/dispatch_probe.hpp"
#include "support/app_fixture.hpp"

namespace {

using bucketing_test::Engagement;
using bucketing_test::Photo;
using cache::manifest::EngagementStateKind;

std::string call(const lib::AppHandle& app, const std::string& command, const nlohmann::json& args) {
  return test_support::describe(test_support::call_command(app, command, args.dump()));
}

// Takes args by value because it adds the engagement id to them. The student id may be null or
// left out altogether.
std::string rebucket(const lib::AppHandle& app, nlohmann::json args) {
  args["engagementId"] = "eng-1";
  return call(app, "rebucket_photo", args);
}

std::string unassign(const lib::AppHandle& app, const std::vector<std::string>& ids) {
  return call(app, "unassign_photos", {{"engagementId", "eng-1"}, {"photoIds", ids}});
}

// Three photos: two assigned by the pass, "kept" with a full verdict.
struct Shoot {
  // Must stay above app, whose initialiser asks the engagement for its data folder.
  Engagement engagement;
  lib::AppHandle app = test_support::app_at(engagement.data_dir());

  // All three photos were taken at 10:10, inside the window from 10:00 to 11:00, so the pass gives
  // each of them "high s-a". The checks use EXPECT because GoogleTest's ASSERT macros return from
  // the function and cannot be used in a constructor.
  Shoot() {
    engagement.add(bucketing_test::Window{"s-a", "2024-05-01T10:00:00Z", "2024-05-01T11:00:00Z"});
    for (const char* id : {"p1", "p2", "kept"}) engagement.add(Photo{id, "2024-05-01T10:10:00Z"});
    engagement.sql("UPDATE photos SET cull_score = 0.9, cull_decision = 'kept', xmp_rating = 5, burst_index = 2, "
                   "cluster_id = 'c', face_signals_json = '{}', manually_decided = 1 WHERE id = 'kept'");
    bucketing_test::RecordingSink sink;
    EXPECT_TRUE(imaging::bucketing::run_bucketing_pass(engagement.manifest(), "eng-1", {}, sink));
  }

  // The row is inserted first so that the update has something to change: a new engagement has no
  // state row. Call this once per Shoot; later changes go through the update alone.
  void set_state(EngagementStateKind state) {
    ASSERT_TRUE(cache::manifest::engagement_state::insert_engagement_state(engagement.manifest(), "eng-1"));
    ASSERT_TRUE(cache::manifest::engagement_state::update_engagement_state(engagement.manifest(), "eng-1", state,
                                                                           std::nullopt));
  }
};

TEST(RebucketPhoto, MovesThePhotoForGoodAndResetsItsVerdict) {
  Shoot shoot;
  EXPECT_EQ(rebucket(shoot.app, {{"photoId", "kept"}, {"studentId", "s-b"}}), "resolved null");
  // coalesce returns its first non-null argument, so 'cleared' appears only if all five columns
  // are NULL. manually_decided stays 1 although the decision goes back to pending.
  EXPECT_EQ(shoot.engagement.query("SELECT bucket_student_id || ' ' || bucket_confidence || ' ' || cull_decision || "
                                   "' ' || manually_decided || ' ' || coalesce(cull_score, xmp_rating, burst_index, "
                                   "cluster_id, face_signals_json, 'cleared') FROM photos WHERE id = 'kept'"),
            "s-b manual_override pending 1 cleared");
  // Without a student, and a later refresh of the buckets leaves both alone.
  EXPECT_EQ(rebucket(shoot.app, {{"photoId", "p1"}, {"studentId", nullptr}}), "resolved null");
  bucketing_test::RecordingSink sink;
  // The second pass would put all three photos back with s-a by their times. p2, which nobody
  // touched, shows that the pass did run.
  ASSERT_TRUE(imaging::bucketing::run_bucketing_pass(shoot.engagement.manifest(), "eng-1", {}, sink));
  EXPECT_EQ(shoot.engagement.bucket_of("p1"), "manual_override");
  EXPECT_EQ(shoot.engagement.bucket_of("kept"), "manual_override s-b");
  EXPECT_EQ(shoot.engagement.bucket_of("p2"), "high s-a");
}

// The unknown id sits between two valid ones, so p1 would already be changed if ids were applied
// one by one without a rollback. An empty list is accepted.
TEST(UnassignPhotos, TakesAllOrNoneAndKeepsVerdicts) {
  Shoot shoot;
  EXPECT_EQ(unassign(shoot.app, {"p1", "ghost", "kept"}),
            R"(rejected {"code":"photo_not_found","message":"Photo not found: ghost"})");
  EXPECT_EQ(shoot.engagement.bucket_of("p1"), "high s-a");
  EXPECT_EQ(unassign(shoot.app, {}), "resolved null");
  EXPECT_EQ(unassign(shoot.app, {"p1", "kept"}), "resolved null");
  EXPECT_EQ(shoot.engagement.bucket_of("p1"), "manual_override");
  // Unlike a rebucket, taking the student away leaves the decision and the rating in place.
  EXPECT_EQ(shoot.engagement.query("SELECT cull_decision || ' ' || xmp_rating FROM photos WHERE id = 'kept'"), "kept 5");
}

// The checks in their order: cull, manifest, finalized, published, write.
TEST(ManualBucketChanges, RefusalsComeInTheirOrderAndChangeNothing) {
  const std::string cull =
      R"(rejected {"code":"cull_in_progress","message":"Cull in progress for engagement eng-1: manual verdict and )"
      R"(bucket changes are locked while the pipeline is running"})";
  const std::string locked =
      R"(rejected {"code":"engagement_locked","message":"Upload refused: engagement eng-1 is in state 'finalized'; )"
      R"(uploads are only accepted while the engagement is collecting"})";
  const std::string published =
      R"(rejected {"code":"upload_refused","message":"Upload refused: photo p2 is published; its student belongs to )"
      R"(the cloud gallery"})";

  Shoot shoot;
  shoot.engagement.sql("UPDATE photos SET gallery_photo_id = 'g' WHERE id = 'p2'");
  // A fingerprint over all photos. Because it includes updated_at, a write that only touched a row
  // would show as well as a changed bucket.
  const auto before = shoot.engagement.query("SELECT group_concat(updated_at || bucket_confidence) FROM photos");
  {
    // The claim is held until the end of this block. The same kind of request gets the finalized
    // refusal afterwards.
    const auto slot = shoot.app.app_state().claim_cull("eng-1");
    // Now several refusals apply at once: a running cull, a finalized engagement, and an unknown
    // or a published photo. The cull has to win.
    shoot.set_state(EngagementStateKind::Finalized);
    EXPECT_EQ(rebucket(shoot.app, {{"photoId", "ghost"}}), cull);
    EXPECT_EQ(unassign(shoot.app, {"p2"}), cull);
    // One engagement's cull does not lock another.
    const auto other = shoot.app.app_state().claim_cull("eng-2");
    // eng-3 has no claim of its own, so it gets past the cull check and fails on the manifest,
    // although two other culls are running.
    EXPECT_EQ(call(shoot.app, "rebucket_photo", {{"engagementId", "eng-3"}, {"photoId", "p"}}),
              R"(rejected {"code":"engagement_not_found","message":"no session manifest for engagement eng-3"})");
  }
  // Even an empty list needs an existing engagement, and the refusal must not create a folder for
  // it.
  EXPECT_EQ(call(shoot.app, "unassign_photos", {{"engagementId", "eng-9"}, {"photoIds", nlohmann::json::array()}}),
            R"(rejected {"code":"engagement_not_found","message":"no session manifest for engagement eng-9"})");
  EXPECT_FALSE(std::filesystem::exists(shoot.engagement.data_dir() / "sessions" / "eng-9"));
  // p2 is published and ghost does not exist, yet both requests report the finalized state, which
  // is checked earlier.
  EXPECT_EQ(rebucket(shoot.app, {{"photoId", "p2"}}), locked);
  EXPECT_EQ(unassign(shoot.app, {"ghost"}), locked);

  ASSERT_TRUE(cache::manifest::engagement_state::update_engagement_state(
      shoot.engagement.manifest(), "eng-1", EngagementStateKind::Finalizing, std::nullopt));
  EXPECT_EQ(rebucket(shoot.app, {{"photoId", "p2"}}), published);
  // ghost comes first in the list but the answer names p2: the published check covers the whole
  // list before a missing photo is reported.
  EXPECT_EQ(unassign(shoot.app, {"ghost", "p1", "p2"}), published);
  EXPECT_EQ(shoot.engagement.query("SELECT group_concat(updated_at || bucket_confidence) FROM photos"), before);

  // Finalizing is no lock.
  EXPECT_EQ(rebucket(shoot.app, {{"photoId", "ghost"}}),
            R"(rejected {"code":"photo_not_found","message":"Photo not found: ghost"})");
  // No window names s-z, so a manual change does not require the student to have one.
  EXPECT_EQ(rebucket(shoot.app, {{"photoId", "p1"}, {"studentId", "s-z"}}), "resolved null");
}

TEST(ManualBucketChanges, AnEngagementWithoutStateRowIsNotFinalized) {
  Shoot shoot;
  // Makes sure the premise holds: Shoot leaves the state table empty unless set_state is called.
  ASSERT_EQ(shoot.engagement.query("SELECT count(*) FROM engagement_state"), "0");
  EXPECT_EQ(unassign(shoot.app, {"p1"}), "resolved null");
}

}  // namespace
