// Finalizing through the headless harness: the background cull with the
// generated models, its one outcome, a reset in the middle of it, a run
// killed mid-cull that the next start resumes with the profile it was
// finalized with, and profiles that cannot be read.
#include <signal.h>
#include <sys/stat.h>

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

// Every photo's cull results, one line each.
std::string cull_results(const fs::path& data_dir) {
  return test_support::query_text(
      manifest_path(data_dir),
      "SELECT group_concat(id || ' ' || cull_decision || ' ' || ifnull(cull_score, '-') || ' ' || "
      "ifnull(xmp_rating, '-') || ' ' || ifnull(burst_index, '-'), char(10)) FROM (SELECT * FROM photos ORDER BY id)");
}

void write_in_state(const fs::path& data_dir, const std::vector<Row>& rows, const std::string& state) {
  write_engagement(data_dir, rows);
  test_support::execute_sql(manifest_path(data_dir),
                            "DELETE FROM engagement_state; INSERT INTO engagement_state (engagement_id, state, "
                            "created_at, updated_at) VALUES ('eng-1', '" + state + "', 'x', 'x');");
}

void write_collecting(const fs::path& data_dir, const std::vector<Row>& rows) {
  write_in_state(data_dir, rows, "collecting");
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

// What a killed run leaves: finalizing, no outcome. The next start resumes
// it with the profile it was finalized with, so that its verdicts are those
// of a run that was never interrupted.
TEST(FinalizeThroughTheHarness, AKilledStudioCullResumesWithTheStudioProfile) {
  const std::string finalize =
      R"(finalize_engagement {"engagementId":"eng-1","profileName":"studio"})" "\nwait-event cull-finished\n";
  test_support::TempDir whole;
  write_collecting(whole.path(), many_buckets());
  const auto uninterrupted = script(whole.path(), finalize);
  ASSERT_EQ(uninterrupted.status, 0);

  test_support::TempDir dir;
  write_collecting(dir.path(), many_buckets());
  const auto file = dir.path() / "finalize.txt";
  std::ofstream(file) << finalize;
  ASSERT_TRUE(kill_after_first_progress(dir.path(), "--timeout 300 --script " + quoted(file.string())));
  ASSERT_EQ(state_column(dir.path(), "state"), "finalizing");
  ASSERT_EQ(state_column(dir.path(), "cull_outcome"), "");
  const auto resumed = script(dir.path(), "wait-event cull-finished\n");
  ASSERT_EQ(resumed.status, 0);
  EXPECT_EQ(state_column(dir.path(), "recovery_attempts"), "1");
  EXPECT_EQ(state_column(dir.path(), "cull_outcome"), state_column(whole.path(), "cull_outcome"));
  EXPECT_EQ(cull_results(dir.path()), cull_results(whole.path()));
}

// An engagement finalized by a build that kept no profile choice resumes with
// the default profile, as it always did.
TEST(FinalizeThroughTheHarness, WithoutAStoredChoiceAResumedCullTakesTheDefault) {
  test_support::TempDir whole;
  write_collecting(whole.path(), small_engagement());
  ASSERT_EQ(script(whole.path(), "finalize_engagement {\"engagementId\":\"eng-1\"}\nwait-event cull-finished\n").status,
            0);
  test_support::TempDir dir;
  write_in_state(dir.path(), small_engagement(), "finalizing");
  ASSERT_EQ(script(dir.path(), "wait-event cull-finished\n").status, 0);
  EXPECT_EQ(state_column(dir.path(), "cull_outcome"), state_column(whole.path(), "cull_outcome"));
  EXPECT_EQ(cull_results(dir.path()), cull_results(whole.path()));
  EXPECT_EQ(verdicts(dir.path()).find("pending"), std::string::npos);
}

// A profile path that names a pipe, or a document whose keys nest past what
// the TOML library's recursion survives, ends each cull failed at once;
// commands keep answering meanwhile. The culls are as many as the runtime
// has workers on most machines, so that a profile read that blocked a worker
// would stall the whole core; the outer time-out only bounds a run that
// hangs.
TEST(FinalizeThroughTheHarness, AProfileThatCannotBeReadEndsTheCullFailed) {
  test_support::TempDir dir;
  const auto fifo = dir.path() / "profile.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto deep = dir.path() / "deep.toml";
  {
    std::ofstream out(deep);
    out << "x";
    for (int i = 0; i < 49999; ++i) out << ".x";
    out << " = 1\n";
  }
  const struct {
    fs::path profile;
    std::string why;
  } cases[] = {
      {fifo, "Scoring profile I/O error: " + fifo.string() + ": not a regular file"},
      {deep, "Scoring profile parse failed: tables, keys and values nest deeper than 64 levels"},
  };
  constexpr int k_culls = 8;
  for (const auto& c : cases) {
    const test_support::TempDir data;
    std::string text;
    for (int i = 0; i < k_culls; ++i)
      text += R"(finalize_engagement {"engagementId":"eng-)" + std::to_string(i) + R"(","profileName":)" +
              nlohmann::json(c.profile.string()).dump() + "}\n";
    text += "get_engagement_state {\"engagementId\":\"other\"}\nwait\nwait-event cull-finished " +
            std::to_string(k_culls) + "\n";
    const auto run = script(data.path(), text, "timeout -s KILL 60");
    ASSERT_EQ(run.status, 0) << c.profile;
    const std::vector<std::string> answered = {
        R"({"call":)" + std::to_string(k_culls) + R"(,"command":"get_engagement_state","result":"collecting"})"};
    std::vector<std::string> states;
    for (const auto& line : run.lines)
      if (line.find(R"("command":"get_engagement_state")") != std::string::npos) states.push_back(line);
    EXPECT_EQ(states, answered);
    const auto finished = events_named(run, "cull-finished");
    ASSERT_EQ(finished.size(), static_cast<std::size_t>(k_culls));
    const std::string reason = "scoring profile load failed: Unknown scoring profile: " + nlohmann::json(c.profile.string()).dump() +
                               " is not a recognised preset name and could not be loaded as a path: " + c.why;
    for (const auto& line : finished)
      EXPECT_EQ(nlohmann::json::parse(line)["payload"]["outcome"],
                (nlohmann::json{{"kind", "failed"}, {"reason", reason}}));
  }
}

}  // namespace
