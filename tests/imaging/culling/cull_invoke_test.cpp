// The cull end to end through the headless harness: a small engagement on
// disk, the generated face models and the real eye model through the real
// runtime, each row read back from the manifest.
#include <signal.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cache/manifest/schema.hpp"
#include "imaging/culling/signals/face_signals.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"
#include "imaging/media/image.hpp"
#include "imaging/media/jpeg_codec.hpp"
#include "support/manifest_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "imaging/culling/cull_harness_fixture.hpp"
#include "support/test_models.hpp"

namespace {

namespace fs = std::filesystem;
using namespace cull_harness;

// Keys sort as bytes: S10, S2, s1, unknown (a bucketed row without a
// student), v1. S2 holds a burst of two identical previews; s1 a preview
// that does not decode; the two unassigned photos go to the face-presence
// pass; "manual" was decided by hand and stays as it is.
std::vector<Row> fixture_rows() {
  return {
      {"s10-bright", "'S10'", "'high'", "2024-05-01T10:00:00Z", photo_with({Face::Bright})},
      {"s10-dark", "'S10'", "'high'", "2024-05-01T10:00:10Z", photo_with({Face::Dark, Face::Bright})},
      {"s10-pair", "'S10'", "'high'", "2024-05-01T10:00:15Z", photo_with({Face::Bright, Face::Bright})},
      {"s2-burst-a", "'S2'", "'high'", "2024-05-01T10:00:20.000Z", photo_with({Face::Bright})},
      {"s2-burst-b", "'S2'", "'high'", "2024-05-01T10:00:20.500Z", photo_with({Face::Bright})},
      {"s2-no-face", "'S2'", "'manual_override'", "2024-05-01T10:00:30Z", photo_with({})},
      {"s1-broken", "'s1'", "'high'", "2024-05-01T10:00:40Z", std::nullopt},
      {"s1-bright", "'s1'", "'high'", "2024-05-01T10:00:50Z", photo_with({Face::Bright, Face::Bright, Face::Dark})},
      {"unknown-1", "NULL", "'manual_override'", "2024-05-01T10:01:00Z", photo_with({Face::Bright})},
      {"v1-dark", "'v1'", "'high'", "2024-05-01T10:01:10Z", photo_with({Face::Dark})},
      {"manual", "'S10'", "'high'", "2024-05-01T10:01:20Z", photo_with({Face::Bright}), "'kept', 5, 0.42, 1"},
      {"un-face", "NULL", "'unassigned'", "2024-05-01T10:01:30Z", photo_with({Face::Bright})},
      {"un-no-face", "'S2'", "NULL", "2024-05-01T10:01:40Z", photo_with({})},
  };
}

// The lifestyle preset with thresholds that the test models' scores straddle
// and one keeper per student.
fs::path write_test_profile(const fs::path& dir) {
  std::string text(imaging::culling::signals::preset_text("lifestyle").value());
  for (const auto& [from, to] : {std::pair{"target_per_bucket = 10", "target_per_bucket = 1"},
                                 std::pair{"floor_per_bucket = 5", "floor_per_bucket = 1"},
                                 std::pair{"excellent_threshold = 3.0", "excellent_threshold = 2.45"},
                                 std::pair{"acceptable_threshold = 2.5", "acceptable_threshold = 2.0"}}) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, std::string_view(from).size(), to);
  }
  const auto path = dir / "one-keeper.toml";
  std::ofstream(path) << text;
  return path;
}

Run cull(const fs::path& data_dir, const std::string& options = "", const std::string& environment = model_environment()) {
  // The bound of the harness's waits follows the work and the machine's load.
  return run_line_keeping_errors(environment + " " + harness(data_dir) + cull_timeout(photos_in(data_dir)) + "--cull " +
                                 k_engagement + " " + options);
}

std::string progress(const fs::path& data_dir) {
  const auto run = run_line(harness(data_dir) + " get_cull_progress " + quoted(R"({"engagementId":"eng-1"})") +
                            " 2>/dev/null");
  return run.lines.empty() ? "" : run.lines.front();
}

// Each row as the cull left it: verdict, rating, score, burst index and the
// signals text.
std::string rows(const fs::path& data_dir) {
  return test_support::query_text(
      manifest_path(data_dir),
      "SELECT group_concat(id || ' ' || cull_decision || ' ' || coalesce(xmp_rating, '-') || ' ' || "
      "coalesce(cull_score, '-') || ' ' || coalesce(burst_index, '-') || ' ' || coalesce(face_signals_json, '-'), "
      "char(10)) FROM (SELECT * FROM photos ORDER BY id)");
}

// The summary without its elapsed time, which no test can know.
std::string without_elapsed(const std::string& line) {
  auto json = nlohmann::ordered_json::parse(line);
  if (json.contains("result")) {
    EXPECT_TRUE(json["result"]["elapsed_ms"].is_number_unsigned());
    json["result"].erase("elapsed_ms");
  }
  return json.dump();
}

// Every stored signals text reads back to the same text.
void expect_signals_read_back(const fs::path& data_dir) {
  const auto texts = test_support::query_text(
      manifest_path(data_dir), "SELECT group_concat(face_signals_json, char(10)) FROM photos");
  std::size_t start = 0;
  while (start < texts.size()) {
    const auto end = std::min(texts.find('\n', start), texts.size());
    const auto text = texts.substr(start, end - start);
    const auto read = imaging::culling::signals::face_signals_from_json(text);
    ASSERT_TRUE(read) << text << ": " << read.error();
    EXPECT_EQ(imaging::culling::signals::face_signals_json(read.value()), text);
    start = end + 1;
  }
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}


// ------------------------------------------------------------ the tests

// The test landmarker answers one fixed face, so the signals of every face
// crop are alike; they differ only with the crop's place in the preview.
const std::string k_signals_single =
    R"({"smile_score":0.55971426,"gaze_at_camera":0.89999974,"head_yaw_deg":-19.79889,"head_pitch_deg":46.636562,)"
    R"("head_roll_deg":180.0,"mouth_openness":0.0})";
const std::string k_signals_row =
    R"({"smile_score":0.55971307,"gaze_at_camera":0.9000003,"head_yaw_deg":-19.798864,"head_pitch_deg":46.636593,)"
    R"("head_roll_deg":180.0,"mouth_openness":0.0})";

std::string progress_event(int completed, int kept, int rejected, int review, const std::string& low_coverage = "") {
  return R"({"event":"cull-progress","payload":{"engagementId":"eng-1","completedBuckets":)" + std::to_string(completed) +
         R"(,"totalBuckets":5,"currentPhase":"writing","kept":)" + std::to_string(kept) +
         R"(,"rejected":)" + std::to_string(rejected) + R"(,"review":)" + std::to_string(review) +
         R"(,"reshootBuckets":0)" + (low_coverage.empty() ? "" : R"(,"lowCoverageStudentId":")" + low_coverage + "\"") +
         "}}\n";
}

// Buckets in byte order S10, S2, s1, unknown, v1, one keeper each where a
// photo reaches the thresholds; the unassigned pass counts from the start
// (un-no-face rejected, un-face for review).
TEST(CullThroughTheHarness, DecidesEveryRowReportsEachBucketAndSumsUp) {
  test_support::TempDir dir;
  write_engagement(dir.path(), fixture_rows());
  const auto run = cull(dir.path(), "--profile " + quoted(write_test_profile(dir.path()).string()));
  ASSERT_EQ(run.status, 0) << joined(run.lines) << run.errors;
  ASSERT_FALSE(run.lines.empty());
  auto lines = run.lines;
  lines.back() = without_elapsed(lines.back());
  EXPECT_EQ(joined(lines),
            progress_event(1, 1, 2, 2) + progress_event(2, 2, 4, 2) + progress_event(3, 3, 4, 3) +
                progress_event(4, 4, 4, 3) + progress_event(5, 4, 5, 3, "v1") +
                R"({"result":{"buckets":5,"photos":12,"kept":4,"rejected":5,"undecided":3,"failed":1,)"
                R"("reshoot_buckets":0,"low_coverage_buckets":["v1"]}})"
                "\n");
  // id, verdict, rating, score, burst index, signals. The undecodable preview
  // goes to review unanalysed; the surplus photo at the excellent threshold
  // too; the identical pair is one burst with one keeper; the photos without
  // a face carry no score and no signals; "manual" is as the photographer left it.
  EXPECT_EQ(rows(dir.path()), "manual kept 5 0.42 - -\n"
                              "s1-bright kept 5 2.47937297821045 - " + k_signals_row + "\n"
                              "s1-broken undecided - - - -\n"
                              "s10-bright rejected -1 2.41699719429016 - " + k_signals_single + "\n"
                              "s10-dark kept 5 2.47937297821045 - " + k_signals_row + "\n"
                              "s10-pair undecided - 2.47937297821045 - " + k_signals_row + "\n"
                              "s2-burst-a kept 5 2.41699719429016 0 " + k_signals_single + "\n"
                              "s2-burst-b rejected -1 2.41699719429016 0 " + k_signals_single + "\n"
                              "s2-no-face rejected -1 - - -\n"
                              "un-face undecided - - - -\n"
                              "un-no-face rejected -1 - - -\n"
                              "unknown-1 kept 5 2.41699719429016 - " + k_signals_single + "\n"
                              "v1-dark rejected -1 1.09168314933777 - " + k_signals_row);
  expect_signals_read_back(dir.path());
  // The photos without a student take no part in the progress; "manual" does.
  EXPECT_EQ(progress(dir.path()),
            R"({"status":"finished","completedBuckets":5,"totalBuckets":5,"kept":5,"rejected":4,"review":2})");
}


// Per bucket, how many of its rows are still pending.
std::string pending_per_bucket(const fs::path& data_dir) {
  return test_support::query_text(
      manifest_path(data_dir),
      "SELECT group_concat(student || '=' || pending, ' ') FROM (SELECT bucket_student_id AS student, "
      "sum(cull_decision = 'pending') AS pending FROM photos GROUP BY bucket_student_id ORDER BY bucket_student_id)");
}

TEST(CullThroughTheHarness, AKilledRunLeavesWholeBucketsAndASecondRunFinishesAlike) {
  test_support::TempDir dir, copy;
  // Small previews: forty buckets after the first report are still far more
  // work than the kill that follows it, and the two whole runs stay cheap.
  write_engagement(dir.path(), many_buckets(384, 128));
  fs::copy(dir.path() / "sessions", copy.path() / "sessions", fs::copy_options::recursive);

  ASSERT_TRUE(kill_after_first_progress(dir.path(), cull_timeout(k_many_buckets_photos) + "--cull " + k_engagement));

  EXPECT_EQ(test_support::query_text(manifest_path(dir.path()), "PRAGMA quick_check"), "ok");
  // Every bucket is wholly written (0 pending) or untouched (3 pending); at
  // least the first is written and the last is not.
  const auto pending = pending_per_bucket(dir.path());
  EXPECT_TRUE(pending.starts_with("st-100=0 ")) << pending;
  EXPECT_TRUE(pending.ends_with(" st-139=3")) << pending;
  for (int b = 0; b < 40; ++b) {
    const std::string key = "st-" + std::to_string(100 + b) + "=";
    const auto at = pending.find(key);
    ASSERT_NE(at, std::string::npos) << pending;
    const char count = pending[at + key.size()];
    EXPECT_TRUE(count == '0' || count == '3') << pending;
  }
  const auto snapshot = nlohmann::json::parse(progress(dir.path()));
  EXPECT_EQ(snapshot["status"], "running") << snapshot;

  // A second run decides as one uninterrupted run on a copy of the start.
  const auto resumed = cull(dir.path());
  ASSERT_EQ(resumed.status, 0) << resumed.errors;
  const auto whole = cull(copy.path());
  ASSERT_EQ(whole.status, 0) << whole.errors;
  EXPECT_EQ(rows(dir.path()), rows(copy.path()));
  EXPECT_EQ(progress(dir.path()), progress(copy.path()));
}


TEST(CullThroughTheHarness, AnEngagementWithoutPhotosEmitsNothing) {
  test_support::TempDir dir;
  write_engagement(dir.path(), {});
  const auto run = cull(dir.path());
  ASSERT_EQ(run.lines.size(), 1u) << joined(run.lines) << run.errors;
  EXPECT_EQ(without_elapsed(run.lines[0]),
            R"({"result":{"buckets":0,"photos":0,"kept":0,"rejected":0,"undecided":0,"failed":0,)"
            R"("reshoot_buckets":0,"low_coverage_buckets":[]}})");
  EXPECT_EQ(run.status, 0);
}

// What stops a run before it decides anything: nothing is written.
TEST(CullThroughTheHarness, RefusesWithTheCommandErrorOfTheFailure) {
  test_support::TempDir dir;
  write_engagement(dir.path(), fixture_rows());
  const auto before = rows(dir.path());
  struct Refusal {
    std::string options, environment, expected;
  };
  const auto models = model_environment();
  const std::vector<Refusal> refusals = {
      {"", models.substr(models.find(" FACE_LANDMARKER")), R"({"error":{"code":"model_unavailable","message":"Required model file is missing or path not )"
       R"(configured: CenterFace model path not configured"}})"},
      {"", models.substr(0, models.find(" EXPRESSION_MODEL_PATH")), R"({"error":{"code":"model_unavailable","message":"Required model file is missing or path not )"
       R"(configured: Expression classifier model path not configured"}})"},
      {"", "ORT_DYLIB_PATH=/nonexistent/libonnxruntime.so.1 " + models, R"({"error":{"code":"runtime_component_missing","message":"ONNX Runtime library unavailable"}})"},
      {"--profile " + quoted((dir.path() / "none.toml").string()), models, R"({"error":{"code":"scoring_profile_invalid","message":"Scoring profile I/O error: )" +
           (dir.path() / "none.toml").string() + R"x(: No such file or directory (os error 2)"}})x"},
      // Preset names are exact: anything else is a file's path.
      {"--profile Lifestyle", models, R"({"error":{"code":"scoring_profile_invalid","message":"Scoring profile I/O error: Lifestyle: No )"
       R"x(such file or directory (os error 2)"}})x"},
  };
  for (const auto& refusal : refusals) {
    const auto run = cull(dir.path(), refusal.options, refusal.environment);
    EXPECT_EQ(joined(run.lines), refusal.expected + "\n") << refusal.options << " " << refusal.environment;
    EXPECT_EQ(run.status, 1);
  }
  EXPECT_EQ(rows(dir.path()), before);

  test_support::TempDir empty;
  EXPECT_EQ(joined(cull(empty.path()).lines),
            R"({"error":{"code":"engagement_not_found","message":"no session manifest for engagement eng-1"}})" "\n");
  EXPECT_TRUE(fs::is_empty(empty.path()));
}


// The cancel flag is read before each bucket: set before the run, the
// unassigned pass still decides its photos and no bucket runs; set after the
// first report, that bucket stays written; set after the last, the run ends
// as a success.
TEST(CullThroughTheHarness, ACancelTakesEffectBeforeTheNextBucket) {
  const std::string cancelled = R"({"error":{"code":"cancelled","message":"Pipeline cancelled"}})" "\n";
  const auto profile = [](const fs::path& dir) { return "--profile " + quoted(write_test_profile(dir).string()); };
  {
    test_support::TempDir dir;
    write_engagement(dir.path(), fixture_rows());
    const auto run = cull(dir.path(), profile(dir.path()) + " --cancel-after 0");
    EXPECT_EQ(joined(run.lines),
              R"({"event":"cull-cancelled","payload":{"engagementId":"eng-1","completedBuckets":0}})" "\n" + cancelled);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(test_support::query_text(manifest_path(dir.path()),
                                       "SELECT group_concat(id || ' ' || cull_decision, ', ') FROM "
                                       "(SELECT * FROM photos WHERE cull_decision != 'pending' ORDER BY id)"),
              "manual kept, un-face undecided, un-no-face rejected");
  }
  {
    test_support::TempDir dir;
    write_engagement(dir.path(), fixture_rows());
    const auto run = cull(dir.path(), profile(dir.path()) + " --cancel-after 1");
    EXPECT_EQ(joined(run.lines),
              progress_event(1, 1, 2, 2) +
                  R"({"event":"cull-cancelled","payload":{"engagementId":"eng-1","completedBuckets":1}})" "\n" +
                  cancelled);
    EXPECT_EQ(progress(dir.path()),
              R"({"status":"running","completedBuckets":1,"totalBuckets":5,"kept":2,"rejected":1,"review":1})");
  }
  {
    test_support::TempDir dir;
    write_engagement(dir.path(), fixture_rows());
    const auto run = cull(dir.path(), profile(dir.path()) + " --cancel-after 5");
    ASSERT_EQ(run.lines.size(), 6u) << joined(run.lines);
    EXPECT_TRUE(run.lines[4].starts_with(R"({"event":"cull-progress","payload":{"engagementId":"eng-1","completedBuckets":5,)"));
    EXPECT_TRUE(run.lines[5].starts_with(R"({"result":{"buckets":5,)"));
    EXPECT_EQ(run.status, 0);
  }
}

// The runtime's own usage reports stay off: no thread of its own outlives
// `main` (it would run through static destruction), nothing is sent, and no
// device identifier or report store appears under the user's cache folder.
TEST(CullThroughTheHarness, TheRuntimeKeepsNoReportsOfItsOwn) {
  test_support::TempDir dir, home;
  write_engagement(dir.path(), fixture_rows());
  const auto run = cull(dir.path(), "",
                        "env HOME=" + quoted(home.path().string()) + " XDG_CACHE_HOME=" +
                            quoted((home.path() / "cache").string()) + " " + model_environment());
  ASSERT_EQ(run.status, 0) << joined(run.lines) << run.errors;
  EXPECT_TRUE(fs::is_empty(home.path()));
}

}  // namespace
