// Finalizing through the headless harness: the background cull with the
// generated models, its one outcome, a reset in the middle of it, and a run
// killed mid-cull that the next start resumes.
#include <signal.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "imaging/culling/cull_harness_fixture.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace cull_harness;

std::string state_column(const fs::path& data_dir, const std::string& column) {
  return test_support::query_text(manifest_path(data_dir), "SELECT " + column + " FROM engagement_state");
}

std::string verdicts(const fs::path& data_dir) {
  return test_support::query_text(manifest_path(data_dir),
                                  "SELECT group_concat(cull_decision, ' ') FROM (SELECT DISTINCT cull_decision FROM "
                                  "photos ORDER BY cull_decision)");
}

void write_collecting(const fs::path& data_dir, const std::vector<Row>& rows) {
  write_engagement(data_dir, rows);
  test_support::execute_sql(manifest_path(data_dir),
                            "DELETE FROM engagement_state; INSERT INTO engagement_state (engagement_id, state, "
                            "created_at, updated_at) VALUES ('eng-1', 'collecting', 'x', 'x');");
}

// Runs a script in the harness; each line of `script` is one script line.
// Its waits are bounded by the work of a cull of the engagement and the
// machine's load.
Run script(const fs::path& data_dir, const std::string& text, const std::string& environment = model_environment()) {
  const auto file = data_dir / "script.txt";
  std::ofstream(file) << text;
  return run_line_keeping_errors(environment + " " + harness(data_dir) + cull_timeout(photos_in(data_dir)) +
                                 "--script " + quoted(file.string()));
}

std::vector<std::string> events_named(const Run& run, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& line : run.lines)
    if (line.starts_with(R"({"event":")" + name + "\"")) out.push_back(line);
  return out;
}

std::vector<Row> small_engagement() {
  return {{"a1", "'S1'", "'high'", "2024-05-01T10:00:00Z", photo_with({Face::Bright})},
          {"a2", "'S1'", "'high'", "2024-05-01T10:00:10Z", photo_with({Face::Dark})},
          {"b1", "'S2'", "'high'", "2024-05-01T10:00:20Z", photo_with({Face::Bright, Face::Bright})}};
}

TEST(FinalizeThroughTheHarness, TheBackgroundCullEndsInOneStoredOutcome) {
  test_support::TempDir dir;
  write_collecting(dir.path(), small_engagement());
  const auto run = script(dir.path(),
                          "finalize_engagement {\"engagementId\":\"eng-1\"}\nwait-event cull-finished\n"
                          "get_engagement_cull_outcome {\"engagementId\":\"eng-1\"}\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto finished = events_named(run, "cull-finished");
  ASSERT_EQ(finished.size(), 1U);
  const auto outcome = nlohmann::json::parse(finished[0])["payload"]["outcome"];
  EXPECT_EQ(outcome["kind"], "succeeded") << outcome;
  EXPECT_EQ(nlohmann::json::parse(state_column(dir.path(), "cull_outcome")), outcome);
  EXPECT_EQ(events_named(run, "cull-progress").size(), 2U);
  EXPECT_EQ(verdicts(dir.path()).find("pending"), std::string::npos) << verdicts(dir.path());
}

TEST(FinalizeThroughTheHarness, WithoutModelsTheOutcomeSaysSo) {
  test_support::TempDir dir;
  write_collecting(dir.path(), small_engagement());
  const auto run = script(dir.path(), "finalize_engagement {\"engagementId\":\"eng-1\"}\nwait-event cull-finished\n",
                          "env -u CENTERFACE_MODEL_PATH");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(events_named(run, "cull-finished"),
            std::vector<std::string>{
                R"({"event":"cull-finished","payload":{"engagementId":"eng-1","outcome":{"kind":"skipped_model_missing",)"
                R"("reason":"CenterFace model path not configured"}}})"});
  EXPECT_EQ(verdicts(dir.path()), "pending");
}

TEST(FinalizeThroughTheHarness, AResetDuringTheCullLeavesEveryPhotoPendingAndNoOutcome) {
  test_support::TempDir dir;
  write_collecting(dir.path(), many_buckets());
  const auto run = script(dir.path(),
                          "finalize_engagement {\"engagementId\":\"eng-1\"}\nwait-event cull-progress\n"
                          "reset_cull_state {\"engagementId\":\"eng-1\"}\nwait\nwait-event cull-finished\n");
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(events_named(run, "cull-finished").size(), 1U);
  EXPECT_EQ(verdicts(dir.path()), "pending");
  EXPECT_EQ(state_column(dir.path(), "state"), "collecting");
  EXPECT_EQ(state_column(dir.path(), "cull_outcome"), "");
}

TEST(FinalizeThroughTheHarness, AKilledCullIsResumedAtTheNextStart) {
  test_support::TempDir dir;
  write_collecting(dir.path(), many_buckets());
  const auto file = dir.path() / "finalize.txt";
  std::ofstream(file) << "finalize_engagement {\"engagementId\":\"eng-1\"}\nwait-event cull-finished\n";
  ASSERT_TRUE(kill_after_first_progress(dir.path(), cull_timeout(k_many_buckets_photos) + "--script " +
                                                        quoted(file.string())));
  EXPECT_EQ(state_column(dir.path(), "state"), "finalizing");
  EXPECT_EQ(state_column(dir.path(), "cull_outcome"), "");

  // The next start resumes it (attempt 1) and waits for it to end.
  const auto resumed = script(dir.path(), "wait-event cull-finished\n");
  ASSERT_EQ(resumed.status, 0) << resumed.errors;
  const auto finished = events_named(resumed, "cull-finished");
  ASSERT_EQ(finished.size(), 1U);
  EXPECT_EQ(nlohmann::json::parse(finished[0])["payload"]["outcome"]["kind"], "succeeded");
  EXPECT_EQ(state_column(dir.path(), "recovery_attempts"), "1");
  EXPECT_EQ(verdicts(dir.path()).find("pending"), std::string::npos);
}

}  // namespace
