/*
 * Sends engagement commands through the fixture, compares the whole answer text, then reads the
 * stored state row, the finished events and the cull claims to see what a command left behind. A
 * table crosses commands with starting states; the tests after it follow side effects such as
 * counters, time stamps, the cancel flag and the photo rows. Where a command may start a cull,
 * settle() comes before its results are read. The cull finds no model path here, so a run whose
 * profile loads ends with the skipped outcome.
 */
#include <gtest/gtest.h>

#include "finalize_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::FinalizeFixture;

const std::string k_null = "resolved null";
const std::string k_invalid = R"(rejected {"code":"invalid_transition","message":"invalid_transition"})";
// Shares its code with k_no_manifest; only the message tells a manifest without a state row from
// an engagement without a manifest.
const std::string k_unknown = R"(rejected {"code":"engagement_not_found","message":"unknown_engagement"})";
const std::string k_no_manifest =
    R"(rejected {"code":"engagement_not_found","message":"no session manifest for engagement eng-1"})";

// An empty state still gets a manifest from make_engagement, whereas "none" gets nothing on disk.
// For "none" rows state_after is not read, because the test returns before that check.
struct StateCase {
  std::string state;  // "" no row; "none" no manifest
  std::string command;
  std::string answer;
  std::string state_after;  // "" when there is no row afterwards
};
void PrintTo(const StateCase& c, std::ostream* out) { *out << c.command << " on " << (c.state.empty() ? "no row" : c.state); }

class LifecycleCommands : public FinalizeFixture, public testing::WithParamInterface<StateCase> {};

TEST_P(LifecycleCommands, MoveOnlyAlongTheStateMachine) {
  const auto& c = GetParam();
  // The row starts with a non-default counter; the answers and the resulting state must depend on
  // the state alone.
  if (c.state != "none") make_engagement(c.state, "recovery_attempts = 2");
  EXPECT_EQ(call(c.command), c.answer);
  settle();
  if (c.state == "none") {
    // The "none" rows of the table name commands other than finalize_engagement, so for them the
    // sessions folder must still be absent: neither a refusal nor a default answer may create it.
    EXPECT_EQ(fs::exists(data() / "sessions"), c.command == "finalize_engagement");
    return;
  }
  EXPECT_EQ(column("state"), c.state_after);
}

// A state or lifecycle read answers "collecting" with or without a manifest, but with one it also
// leaves a row behind, hence "" before and "collecting" after. Reading the outcome leaves no row.
// Commit passes from finalizing alone, so a second commit is refused, while a review mark is still
// accepted once finalized.
INSTANTIATE_TEST_SUITE_P(
    Table, LifecycleCommands,
    testing::Values(
        StateCase{"none", "get_engagement_state", R"(resolved "collecting")", ""},
        StateCase{"", "get_engagement_state", R"(resolved "collecting")", "collecting"},
        StateCase{"finalized", "get_engagement_state", R"(resolved "finalized")", "finalized"},
        StateCase{"none", "commit_finalize_engagement", k_no_manifest, ""},
        StateCase{"", "commit_finalize_engagement", k_unknown, ""},
        StateCase{"collecting", "commit_finalize_engagement", k_invalid, "collecting"},
        StateCase{"finalizing", "commit_finalize_engagement", k_null, "finalized"},
        StateCase{"finalized", "commit_finalize_engagement", k_invalid, "finalized"},
        StateCase{"none", "mark_cull_reviewed", k_no_manifest, ""},
        StateCase{"", "mark_cull_reviewed", k_unknown, ""},
        StateCase{"finalized", "mark_cull_reviewed", k_null, "finalized"},
        StateCase{"none", "get_engagement_cull_outcome", k_null, ""},
        StateCase{"", "get_engagement_cull_outcome", k_null, ""},
        StateCase{"finalizing", "finalize_engagement", k_invalid, "finalizing"},
        StateCase{"finalized", "finalize_engagement", k_invalid, "finalized"},
        StateCase{"none", "get_engagement_lifecycle", R"(resolved {"state":"collecting","cullReviewedAt":null})", ""},
        StateCase{"", "get_engagement_lifecycle", R"(resolved {"state":"collecting","cullReviewedAt":null})",
                  "collecting"},
        StateCase{"none", "retry_cull", k_no_manifest, ""},
        StateCase{"", "retry_cull", k_unknown, ""},
        StateCase{"collecting", "retry_cull", k_invalid, "collecting"},
        StateCase{"finalized", "retry_cull", k_invalid, "finalized"},
        StateCase{"none", "reset_cull_state", k_no_manifest, ""},
        StateCase{"", "reset_cull_state", k_unknown, ""},
        StateCase{"finalized", "reset_cull_state",
                  R"(rejected {"code":"reset_forbidden","message":"reset_forbidden"})", "finalized"}));

// Starts without a manifest, so the command has to create it along with the row. The end of the
// cull releases the claim but leaves the state at finalizing; that is why a second finalize is
// refused even though nothing runs any more.
TEST_F(FinalizeFixture, FinalizeCreatesTheEngagementAndItsCullEndsInOneOutcome) {
  EXPECT_EQ(call("finalize_engagement", R"({"engagementId":"eng-1","profileName":null})"), "resolved null");
  settle();
  EXPECT_EQ(column("state"), "finalizing");
  EXPECT_EQ(column("recovery_attempts"), "0");
  EXPECT_EQ(finished_events(), std::vector<std::string>{test_support::k_skipped_outcome});
  EXPECT_EQ(call("get_engagement_cull_outcome"),
            R"(resolved {"kind":"skipped_model_missing","reason":"CenterFace model path not configured"})");
  EXPECT_FALSE(app().app_state().is_cull_active("eng-1"));
  EXPECT_EQ(call("finalize_engagement"), k_invalid);
}

TEST_F(FinalizeFixture, AProfileNameThatIsNeitherPresetNorFileFailsTheCull) {
  // The old counter and outcome must not survive a new finalize: the counter goes from 2 to 0, and
  // the cancelled outcome does not stop the new cull from running.
  make_engagement("collecting", "recovery_attempts = 2, cull_outcome = '{\"kind\":\"cancelled\"}'");
  EXPECT_EQ(call("finalize_engagement", R"({"engagementId":"eng-1","profileName":"Studio"})"), "resolved null");
  settle();
  EXPECT_EQ(column("recovery_attempts"), "0");
  const auto events = finished_events();
  ASSERT_EQ(events.size(), 1U);
  // rfind with position 0 can match only at the start, so 0 means "begins with". The tail is left
  // open because it holds the system's own error text.
  EXPECT_EQ(events[0].rfind(R"({"engagementId":"eng-1","outcome":{"kind":"failed","reason":"scoring profile load failed: )"
                            R"(Unknown scoring profile: \"Studio\" is not a recognised preset name and could not be )"
                            R"(loaded as a path: Scoring profile I/O error: )",
                            0),
            0U)
      << events[0];
}

TEST_F(FinalizeFixture, AFinalizeWhileTheSlotIsTakenStartsNoSecondCull) {
  make_engagement("collecting");
  // The test holds the claim itself for the rest of the scope. Finalize must still answer null and
  // move the state on; it just starts no cull, so no finished event appears.
  auto slot = app().app_state().claim_cull("eng-1");
  ASSERT_TRUE(slot);
  EXPECT_EQ(call("finalize_engagement"), "resolved null");
  settle();
  EXPECT_EQ(column("state"), "finalizing");
  EXPECT_TRUE(finished_events().empty());
}

TEST_F(FinalizeFixture, CommitAndReviewStampTheirTimes) {
  make_engagement("finalizing");
  EXPECT_EQ(call("mark_cull_reviewed"), k_null);
  // Read before the commit and compared with the lifecycle answer at the end, which shows that
  // committing leaves the review time as it was.
  const auto first_review = column("cull_reviewed_at");
  EXPECT_EQ(call("commit_finalize_engagement"), k_null);
  const auto finalized_at = column("finalized_at");
  EXPECT_NE(finalized_at.find("+00:00"), std::string::npos) << finalized_at;
  EXPECT_EQ(call("commit_finalize_engagement"), k_invalid);
  // The refused second commit must not stamp a new time over the first.
  EXPECT_EQ(column("finalized_at"), finalized_at);
  EXPECT_EQ(call("get_engagement_lifecycle"),
            R"(resolved {"state":"finalized","cullReviewedAt":")" + first_review + R"("})");
}

TEST_F(FinalizeFixture, ARefusedResetLeavesTheCancelFlagAndTheClaimAlone) {
  make_engagement("finalized");
  // A reset that goes through raises the cancel flag and drops the claim, so with a claim held
  // here a refusal that came too late would show in either of them.
  auto slot = app().app_state().claim_cull("eng-1");
  ASSERT_TRUE(slot);
  EXPECT_EQ(call("reset_cull_state"), R"(rejected {"code":"reset_forbidden","message":"reset_forbidden"})");
  EXPECT_FALSE(app().app_state().cancel_flag_for("eng-1")->load());
  EXPECT_TRUE(app().app_state().is_cull_active("eng-1"));
  EXPECT_EQ(call("reset_cull_state", R"({"engagementId":"eng-2"})"),
            R"(rejected {"code":"engagement_not_found","message":"no session manifest for engagement eng-2"})");
  EXPECT_FALSE(app().app_state().cancel_flag_for("eng-2")->load());
}

TEST_F(FinalizeFixture, AResetCancelsTheRunningCullAndClearsEveryResult) {
  make_engagement("finalizing", "cull_outcome = '{\"kind\":\"cancelled\"}', cull_reviewed_at = '2024-01-01T00:00:00+00:00'");
  // Moves each of the four columns away from its reset value, so that a column the reset forgets
  // shows up in the joined text below.
  sql("UPDATE photos SET cull_decision = 'kept', xmp_rating = 5, manually_decided = 1, burst_index = 3");
  auto slot = app().app_state().claim_cull("eng-1");
  ASSERT_TRUE(slot);
  EXPECT_EQ(call("reset_cull_state"), k_null);
  EXPECT_TRUE(app().app_state().cancel_flag_for("eng-1")->load());
  // The claim is gone although slot is still in scope: the reset itself frees the engagement and
  // does not wait for the holder to let go.
  EXPECT_FALSE(app().app_state().is_cull_active("eng-1"));
  EXPECT_EQ(column("state"), "collecting");
  EXPECT_EQ(column("cull_outcome"), "");
  EXPECT_EQ(column("cull_reviewed_at"), "");
  // In SQLite, joining text with NULL gives NULL, so ifnull turns the two cleared columns into "-"
  // and keeps the row readable as one string.
  EXPECT_EQ(test_support::query_text(manifest_path(), "SELECT cull_decision || '/' || manually_decided || '/' || "
                                                      "ifnull(xmp_rating, '-') || '/' || ifnull(burst_index, '-') FROM photos"),
            "pending/0/-/-");
}

// Retry is accepted even after a success, as long as the state is finalizing. It leaves the
// counter at 1 where finalize leaves 0, so it uses up one of the three attempts: two automatic
// resumes remain, to 2 and to 3.
TEST_F(FinalizeFixture, RetryClearsTheOutcomeAndStartsAsAttemptOne) {
  make_engagement("finalizing", "cull_outcome = '{\"kind\":\"succeeded\",\"lowCoverageBucketStudentIds\":[]}'");
  EXPECT_EQ(call("retry_cull"), k_null);
  settle();
  EXPECT_EQ(column("recovery_attempts"), "1");
  EXPECT_EQ(finished_events(), std::vector<std::string>{test_support::k_skipped_outcome});
}

}  // namespace
