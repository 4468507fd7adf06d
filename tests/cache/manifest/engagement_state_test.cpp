/*
 * Exercises the manifest's per-engagement state row against a real SQLite file in a temporary
 * directory. The fixture opens one manifest per test; the tests write through the engagement_state
 * functions and read back either through get_engagement_state or, to see the stored text itself,
 * through SQL run on the same file by path. That second route also plants values before a reset.
 * Two rules carry most of the checks: changing a missing row is an error that creates nothing, and
 * a cull reset changes photos and state together or not at all.
 */
#include "cache/manifest/engagement_state.hpp"

#include <gtest/gtest.h>

#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "support/manifest_fixtures.hpp"

namespace {

using namespace cache::manifest;
using errors::ManifestErrorKind;
using test_support::query_text;
using test_support::TempDir;

// manifest_ is declared after dir_, so it is destroyed first and the manifest goes away while the
// directory object still exists. Keep that order when adding members.
class EngagementState : public testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so m() is not reached with an empty
  // manifest_.
  void SetUp() override {
    auto opened = Manifest::open(dir_ / "manifest.sqlite");
    ASSERT_TRUE(opened) << opened.error().message();
    manifest_.emplace(std::move(opened).value());
  }
  const Manifest& m() { return *manifest_; }
  // The name is pasted into the SQL as it stands. ifnull turns NULL into the text 'null', so an
  // unset column can be told from an empty string. It reads the row of eng-1 and no other.
  std::string column(const std::string& name) {
    return query_text(dir_ / "manifest.sqlite",
                      "SELECT ifnull(" + name + ", 'null') FROM engagement_state WHERE engagement_id = 'eng-1'");
  }
  void add_photo(const std::string& id) {
    NewPhotoRow p{id, "eng-1", "/s", "/t", "/p", "2024", std::nullopt, "{}", std::nullopt, IngestMode::Copy};
    // A failed ASSERT leaves this helper only; the calling test carries on.
    ASSERT_TRUE(photos::insert_photo(m(), p));
  }

  TempDir dir_;
  std::optional<Manifest> manifest_;
};

TEST_F(EngagementState, NewRowIsCollectingAndASecondInsertKeepsIt) {
  // The outer result says whether the query worked, the inner optional whether there is a row. A
  // missing row is therefore a success with an empty optional, not an error.
  EXPECT_FALSE(engagement_state::get_engagement_state(m(), "eng-1")->has_value());
  ASSERT_TRUE(engagement_state::insert_engagement_state(m(), "eng-1"));
  const auto row = **engagement_state::get_engagement_state(m(), "eng-1");
  EXPECT_EQ(row.state, EngagementStateKind::Collecting);
  EXPECT_EQ(row.recovery_attempts, 0);
  EXPECT_EQ(row.publish_recovery_attempts, 0);
  EXPECT_FALSE(row.finalized_at || row.last_mobile_session_fetch_at || row.cull_outcome || row.cull_reviewed_at ||
               row.gallery_id || row.publish_state);
  // Equal stamps require the insert to use one time for both columns; two separate clock readings
  // could differ.
  EXPECT_EQ(row.created_at, row.updated_at);

  // The row is moved off its initial state first. Otherwise an insert that overwrote it with
  // Collecting would look the same as one that kept it.
  ASSERT_TRUE(engagement_state::update_engagement_state(m(), "eng-1", EngagementStateKind::Finalizing, std::nullopt));
  ASSERT_TRUE(engagement_state::insert_engagement_state(m(), "eng-1"));
  const auto again = **engagement_state::get_engagement_state(m(), "eng-1");
  EXPECT_EQ(again.state, EngagementStateKind::Finalizing);
  EXPECT_EQ(again.created_at, row.created_at);
}

TEST_F(EngagementState, UpdatesWithoutARowAreRefusedAndCreateNothing) {
  const std::string expected = "engagement_state row missing for engagement_id=nope";
  const base::time_fmt::Instant t{1700000000, 0};
  // The list is filled before the loop starts, so all these calls have run by then. Clearing the
  // publish marker is included with std::nullopt: it needs a row just as setting it does, and is
  // not a silent no-op.
  const std::vector<std::pair<std::string, base::Result<void, errors::ManifestError>>> results = {
      {"update", engagement_state::update_engagement_state(m(), "nope", EngagementStateKind::Finalized, t)},
      {"reviewed", engagement_state::set_cull_reviewed_at(m(), "nope", t)},
      {"reset recovery", engagement_state::reset_recovery_attempts(m(), "nope")},
      {"clear outcome", engagement_state::clear_cull_outcome_for_retry(m(), "nope")},
      {"record outcome",
       engagement_state::record_terminal_cull_outcome(m(), "nope", CullOutcome{CullOutcome::Cancelled{}})},
      {"publishing", engagement_state::set_publish_state(m(), "nope", PublishStateKind::Publishing)},
      {"not publishing", engagement_state::set_publish_state(m(), "nope", std::nullopt)},
      {"reset publish", engagement_state::reset_publish_recovery_attempts(m(), "nope")},
  };
  for (const auto& [name, result] : results) {
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error().message(), expected) << name;
  }
  // These return a number on success and so do not fit the list of void results above.
  EXPECT_EQ(engagement_state::increment_recovery_attempts(m(), "nope").error().message(), expected);
  EXPECT_EQ(engagement_state::increment_publish_recovery_attempts(m(), "nope").error().message(), expected);
  const auto reset = engagement_state::reset_cull_state_for_engagement(m(), "nope");
  EXPECT_EQ(reset.error().message(), expected);
  // Counts the whole table, so a row created under any id would show.
  EXPECT_EQ(query_text(dir_ / "manifest.sqlite", "SELECT count(*) FROM engagement_state"), "0");
}

TEST_F(EngagementState, FinalizedAtIsKeptUnlessReplacedAndAnyTransitionIsStored) {
  ASSERT_TRUE(engagement_state::insert_engagement_state(m(), "eng-1"));
  // 1700000000 seconds after the epoch is 2023-11-14 22:13:20 UTC, stored as text with an explicit
  // +00:00 offset.
  ASSERT_TRUE(engagement_state::update_engagement_state(m(), "eng-1", EngagementStateKind::Finalized,
                                                        base::time_fmt::Instant{1700000000, 0}));
  EXPECT_EQ(column("finalized_at"), "2023-11-14T22:13:20+00:00");
  // std::nullopt means "leave finalized_at alone", not "clear it". Going back from Finalized to
  // Collecting is accepted too, so the update itself does not guard the order of states.
  ASSERT_TRUE(engagement_state::update_engagement_state(m(), "eng-1", EngagementStateKind::Collecting, std::nullopt));
  EXPECT_EQ(column("state"), "collecting");
  EXPECT_EQ(column("finalized_at"), "2023-11-14T22:13:20+00:00");
  ASSERT_TRUE(engagement_state::update_engagement_state(m(), "eng-1", EngagementStateKind::Finalized,
                                                        base::time_fmt::Instant{1700000001, 0}));
  EXPECT_EQ(column("finalized_at"), "2023-11-14T22:13:21+00:00");
}

TEST_F(EngagementState, CountersCountAndReset) {
  ASSERT_TRUE(engagement_state::insert_engagement_state(m(), "eng-1"));
  // An increment returns the value after adding one: 1, then 2, and 1 again once the counter has
  // been reset.
  EXPECT_EQ(*engagement_state::increment_recovery_attempts(m(), "eng-1"), 1);
  EXPECT_EQ(*engagement_state::increment_recovery_attempts(m(), "eng-1"), 2);
  ASSERT_TRUE(engagement_state::reset_recovery_attempts(m(), "eng-1"));
  EXPECT_EQ(*engagement_state::increment_recovery_attempts(m(), "eng-1"), 1);

  // recovery_attempts stands at 1 here, so getting 1 and not 2 shows that the two counters are
  // separate.
  EXPECT_EQ(*engagement_state::increment_publish_recovery_attempts(m(), "eng-1"), 1);
  ASSERT_TRUE(engagement_state::set_publish_state(m(), "eng-1", PublishStateKind::Publishing));
  EXPECT_EQ(*engagement_state::increment_publish_recovery_attempts(m(), "eng-1"),
            2);  // setting the marker keeps the counter
  ASSERT_TRUE(engagement_state::reset_publish_recovery_attempts(m(), "eng-1"));
  EXPECT_EQ(*engagement_state::increment_publish_recovery_attempts(m(), "eng-1"), 1);
}

TEST_F(EngagementState, PublishMarkerIsListedUntilCleared) {
  ASSERT_TRUE(engagement_state::insert_engagement_state(m(), "eng-1"));
  // eng-2 is never marked. Its absence from the listing below shows that the listing selects by
  // marker and not by the existence of a row.
  ASSERT_TRUE(engagement_state::insert_engagement_state(m(), "eng-2"));
  EXPECT_TRUE(engagement_state::list_publishing_engagements(m())->empty());
  ASSERT_TRUE(engagement_state::set_publish_state(m(), "eng-1", PublishStateKind::Publishing));
  ASSERT_TRUE(engagement_state::increment_publish_recovery_attempts(m(), "eng-1"));
  // Each entry pairs the engagement id with its current publish recovery count, here 1 after the
  // single increment.
  EXPECT_EQ(*engagement_state::list_publishing_engagements(m()),
            (std::vector<std::pair<std::string, std::int64_t>>{{"eng-1", 1}}));
  EXPECT_EQ((**engagement_state::get_engagement_state(m(), "eng-1")).publish_state, PublishStateKind::Publishing);
  ASSERT_TRUE(engagement_state::set_publish_state(m(), "eng-1", std::nullopt));
  EXPECT_TRUE(engagement_state::list_publishing_engagements(m())->empty());
  // Clearing the marker also takes the counter from 1 to 0, whereas setting the marker leaves the
  // counter as it was.
  EXPECT_EQ(column("publish_recovery_attempts"), "0");
}

TEST_F(EngagementState, OutcomeRoundTripsAndRetryClearsIt) {
  ASSERT_TRUE(engagement_state::insert_engagement_state(m(), "eng-1"));
  const CullOutcome outcome{CullOutcome::Succeeded{{"s1", "s2"}}};
  ASSERT_TRUE(engagement_state::record_terminal_cull_outcome(m(), "eng-1", outcome));
  // The exact text is compared because a round trip alone would still pass if writer and reader
  // changed their format together, while rows already stored would become unreadable.
  EXPECT_EQ(column("cull_outcome"), R"({"kind":"succeeded","lowCoverageBucketStudentIds":["s1","s2"]})");
  EXPECT_EQ((**engagement_state::get_engagement_state(m(), "eng-1")).cull_outcome, outcome);
  // Raises the counter to 1, so that the 0 checked after the retry is the work of the clear and
  // not the initial value.
  ASSERT_TRUE(engagement_state::increment_recovery_attempts(m(), "eng-1"));
  ASSERT_TRUE(engagement_state::clear_cull_outcome_for_retry(m(), "eng-1"));
  const auto row = **engagement_state::get_engagement_state(m(), "eng-1");
  EXPECT_FALSE(row.cull_outcome);
  EXPECT_EQ(row.recovery_attempts, 0);

  // The byte 0xFF cannot occur in valid UTF-8, so this message cannot be serialized. The outcome
  // was cleared just above; finding null afterwards shows that the failed call stored nothing, not
  // even a partial text.
  const auto unwritable =
      engagement_state::record_terminal_cull_outcome(m(), "eng-1", CullOutcome{CullOutcome::Failed{"\xFF"}});
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error().kind(), ManifestErrorKind::Serialization);
  EXPECT_EQ(column("cull_outcome"), "null");
}

TEST_F(EngagementState, ResetIsRefusedForAFinalizedEngagementAndTouchesNoPhoto) {
  ASSERT_TRUE(engagement_state::insert_engagement_state(m(), "eng-1"));
  add_photo("p1");
  // A value other than pending, so that a reset which reached the photos before refusing would be
  // seen.
  test_support::execute_sql(dir_ / "manifest.sqlite", "UPDATE photos SET cull_decision = 'kept';");
  ASSERT_TRUE(engagement_state::update_engagement_state(m(), "eng-1", EngagementStateKind::Finalized, std::nullopt));
  const auto refused = engagement_state::reset_cull_state_for_engagement(m(), "eng-1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "Cannot reset cull state for engagement eng-1: it is 'finalized'. Reset is only allowed before "
            "finalization completes, never on a finalized engagement");
  EXPECT_EQ(query_text(dir_ / "manifest.sqlite", "SELECT cull_decision FROM photos"), "kept");

  // A state text the store does not know is reported as it is, unwrapped.
  test_support::execute_sql(dir_ / "manifest.sqlite", "UPDATE engagement_state SET state = 'reopened';");
  EXPECT_EQ(engagement_state::reset_cull_state_for_engagement(m(), "eng-1").error().message(),
            "unknown engagement_state value in manifest: reopened");
}

TEST_F(EngagementState, ResetClearsCullOutputAndKeepsPublishAndBuckets) {
  ASSERT_TRUE(engagement_state::insert_engagement_state(m(), "eng-1"));
  for (const char* id : {"p1", "p2", "p3"}) add_photo(id);
  const auto path = dir_ / "manifest.sqlite";
  // Neither UPDATE has a WHERE clause, so all three photos and the state row change. Fields the
  // reset must clear and fields it must keep both get non-default values, which makes either
  // mistake visible.
  test_support::execute_sql(
      path,
      "UPDATE photos SET cull_score = 0.9, cull_decision = 'kept', xmp_rating = 5, face_signals_json = '{}', "
      "burst_index = 1, manually_decided = 1, export_filename = 'x', editor_rejected = 1, bucket_student_id = 's1', "
      "gallery_photo_id = 'g'; UPDATE engagement_state SET state = 'finalizing', gallery_id = 'gal', "
      "publish_state = 'publishing', publish_recovery_attempts = 2, recovery_attempts = 3, cull_reviewed_at = 'r', "
      "cull_outcome = '{\"kind\":\"cancelled\"}';");
  // The value returned is the number of photos reset, not of state rows: 3 here, and 0 for eng-2
  // below, which is still a success.
  EXPECT_EQ(*engagement_state::reset_cull_state_for_engagement(m(), "eng-1"), 3u);
  const auto row = **engagement_state::get_engagement_state(m(), "eng-1");
  EXPECT_EQ(row.state, EngagementStateKind::Collecting);
  EXPECT_FALSE(row.cull_outcome || row.cull_reviewed_at);
  EXPECT_EQ(row.recovery_attempts, 0);
  // Gallery and publish fields survive because the reset covers cull results only.
  EXPECT_EQ(row.gallery_id, "gal");
  EXPECT_EQ(row.publish_state, PublishStateKind::Publishing);
  EXPECT_EQ(row.publish_recovery_attempts, 2);
  const auto photos = photos::list_by_engagement(m(), "eng-1");
  ASSERT_TRUE(photos);
  ASSERT_EQ(photos->size(), 3u);
  for (const auto& photo : *photos) {
    EXPECT_EQ(photo.cull_decision, CullDecision::Pending);
    EXPECT_FALSE(photo.cull_score || photo.xmp_rating || photo.face_signals_json || photo.burst_index ||
                 photo.export_filename || photo.editor_rejected);
    EXPECT_FALSE(photo.manually_decided);
    EXPECT_EQ(photo.bucket_student_id, "s1");
    EXPECT_EQ(photo.gallery_photo_id, "g");
    // Photos and state row must carry the same stamp, so the reset has to use one time for both
    // tables.
    EXPECT_EQ(photo.updated_at, row.updated_at);
  }
  // Without photos the state row is still rewritten.
  ASSERT_TRUE(engagement_state::insert_engagement_state(m(), "eng-2"));
  EXPECT_EQ(*engagement_state::reset_cull_state_for_engagement(m(), "eng-2"), 0u);
}

TEST_F(EngagementState, ResetThatFailsLeavesNothingBehind) {
  ASSERT_TRUE(engagement_state::insert_engagement_state(m(), "eng-1"));
  add_photo("p1");
  const auto path = dir_ / "manifest.sqlite";
  // The trigger makes any update of the state column fail, which breaks the reset at its state-row
  // step. The photo has been marked kept beforehand to show whether its change was undone.
  test_support::execute_sql(path, "UPDATE photos SET cull_decision = 'kept'; UPDATE engagement_state SET state = "
                                  "'finalizing'; CREATE TRIGGER refuse BEFORE UPDATE OF state ON engagement_state "
                                  "BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
  const auto failed = engagement_state::reset_cull_state_for_engagement(m(), "eng-1");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "SQLite error: refused by test");
  // RAISE(ABORT) undoes the failing statement but leaves an enclosing transaction open. The reset
  // must therefore roll back by itself; a transaction left open would keep its locks and make the
  // next BEGIN on this connection fail.
  EXPECT_FALSE(m().connection().in_transaction());
  EXPECT_EQ(query_text(path, "SELECT cull_decision FROM photos"), "kept");
}

}  // namespace
