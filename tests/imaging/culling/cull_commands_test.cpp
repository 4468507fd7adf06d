// The verdict commands against a running cull, in process: the harness has no
// way to hold an engagement's cull slot.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "cache/manifest/schema.hpp"
#include "lib/dispatch_probe.hpp"
#include "support/app_fixture.hpp"
#include "support/manifest_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Flattens the outcome to one string, "resolved ..." or "rejected ...", so a test compares the
// payload or the error together with the way the call ended.
std::string call(const lib::AppHandle& app, const std::string& command, const nlohmann::json& args) {
  return test_support::describe(test_support::call_command(app, command, args.dump()));
}

// A data folder holding one engagement with two photos in the bucket s-1, and an app that works on
// it. The members are initialised in the order they are declared: the manifest path and the app
// both need the folder, so it has to stay first.
struct CullingEngagement {
  test_support::TempDir dir;
  fs::path manifest = dir.path() / "sessions" / "eng-1" / "manifest.sqlite";
  lib::AppHandle app = test_support::app_at(dir.path());

  CullingEngagement() {
    fs::create_directories(manifest.parent_path());
    test_support::write_manifest_at_version(manifest, cache::manifest::schema::LATEST_VERSION);
    // The update has no WHERE clause and must run before the insert: it turns the photo already
    // there into a keeper rated 5, while p2 comes afterwards and stays pending without a rating.
    test_support::execute_sql(manifest,
                              "UPDATE photos SET bucket_student_id = 's-1', bucket_confidence = 'high', "
                              "cull_decision = 'kept', xmp_rating = 5;"
                              "INSERT INTO photos (id, engagement_id, staging_path, thumbnail_path, preview_path, "
                              "capture_time, exif_json, created_at, updated_at, bucket_student_id, bucket_confidence) "
                              "VALUES ('p2', 'eng-1', '/s/p2', '', '', '2024-05-01T10:01:00Z', '{}', 'x', 'x', 's-1', "
                              "'high');");
  }
  // One line for the whole table, as "id decision rating manually_decided" for each photo in id
  // order. The missing rating is replaced by a dash because joining NULL would make the whole
  // entry NULL, and group_concat would leave that photo out.
  std::string verdicts() const {
    return test_support::query_text(
        manifest, "SELECT group_concat(id || ' ' || cull_decision || ' ' || coalesce(xmp_rating, '-') || ' ' || "
                  "manually_decided, ', ') FROM (SELECT * FROM photos ORDER BY id)");
  }
};

TEST(CullCommands, VerdictsAreLockedWhileTheEngagementsCullRuns) {
  const std::string locked =
      R"(rejected {"code":"cull_in_progress","message":"Cull in progress for engagement eng-1: manual verdict and )"
      R"(bucket changes are locked while the pipeline is running"})";
  CullingEngagement engagement;
  const auto before = engagement.verdicts();
  ASSERT_EQ(before, "p2 pending - 0, photo-1 kept 5 0");
  {
    // The claim lasts as long as this variable, so the inner block marks the time during which the
    // cull counts as running.
    const auto slot = engagement.app.app_state().claim_cull("eng-1");
    // Without the slot the commands below would go through and change the manifest, so the test
    // stops here.
    ASSERT_TRUE(slot);
    EXPECT_EQ(call(engagement.app, "override_pick", {{"engagementId", "eng-1"}, {"photoId", "p2"}, {"decision", "kept"}}),
              locked);
    // Refused before the manifest is looked at: an unknown photo is refused alike.
    EXPECT_EQ(call(engagement.app, "promote_burst_sibling",
                   {{"engagementId", "eng-1"}, {"keeperId", "photo-1"}, {"siblingId", "ghost"}}),
              locked);
    // The progress is answered while the cull runs.
    EXPECT_EQ(call(engagement.app, "get_cull_progress", {{"engagementId", "eng-1"}}),
              R"(resolved {"status":"running","completedBuckets":0,"totalBuckets":1,"kept":1,"rejected":0,"review":0})");
    // Another engagement's cull locks nothing here.
    const auto other = engagement.app.app_state().claim_cull("eng-2");
    // eng-3 has no manifest and no running cull. Getting "not found" instead of the lock message
    // while two other engagements are claimed shows that the lock is looked up by engagement.
    EXPECT_EQ(call(engagement.app, "override_pick", {{"engagementId", "eng-3"}, {"photoId", "p"}, {"decision", "kept"}}),
              R"(rejected {"code":"engagement_not_found","message":"no session manifest for engagement eng-3"})");
  }
  // The refused commands must not have written anything, not even the manual flag.
  EXPECT_EQ(engagement.verdicts(), before);

  // Once the slot is released both go through.
  EXPECT_EQ(call(engagement.app, "override_pick", {{"engagementId", "eng-1"}, {"photoId", "p2"}, {"decision", "kept"}}),
            "resolved null");
  // The manual verdict sets the rating and the flag of p2 only; photo-1 stays kept, so the bucket
  // now has two keepers.
  EXPECT_EQ(engagement.verdicts(), "p2 kept 5 1, photo-1 kept 5 0");
  EXPECT_EQ(call(engagement.app, "promote_burst_sibling",
                 {{"engagementId", "eng-1"}, {"keeperId", "p2"}, {"siblingId", "photo-1"}}),
            "resolved null");
  // Promotion swaps the pair: the keeper falls to rejected with -1, although it was chosen by hand
  // a moment ago, and the sibling is kept. Both now carry the manual flag.
  EXPECT_EQ(engagement.verdicts(), "p2 rejected -1 1, photo-1 kept 5 1");
  EXPECT_EQ(call(engagement.app, "override_pick", {{"engagementId", "eng-1"}, {"photoId", "p2"}, {"decision", "pending"}}),
            "resolved null");
  // Going back to pending clears the rating but leaves the manual flag at 1, so p2 does not return
  // to its first state.
  EXPECT_EQ(engagement.verdicts(), "p2 pending - 1, photo-1 kept 5 1");
}

// Asking for progress is no error here and answers null, while a verdict is refused because there
// is no photo to write to.
TEST(CullCommands, ProgressOfAnEngagementWithoutManifestCreatesNothing) {
  test_support::TempDir dir;
  const auto app = test_support::app_at(dir.path());
  EXPECT_EQ(call(app, "get_cull_progress", {{"engagementId", "eng-1"}}), "resolved null");
  EXPECT_EQ(call(app, "override_pick", {{"engagementId", "eng-1"}, {"photoId", "p"}, {"decision", "rejected"}}),
            R"(rejected {"code":"engagement_not_found","message":"no session manifest for engagement eng-1"})");
  // Opening a database can create it, so the folder has to be still empty after both calls: no
  // session directory and no manifest.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
