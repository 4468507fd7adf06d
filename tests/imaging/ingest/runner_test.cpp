/*
 * Drives the runner with invented file paths and a stub in place of the real per-file step, so
 * only scheduling, counting and row insertion are under test. Each path yields a row or a failure
 * from its name alone, and the manifest decides which rows are new. Parallel and serial runs must
 * agree on the totals, and a cancel set beforehand must stop both.
 */
#include "imaging/ingest/runner.hpp"

#include <gtest/gtest.h>

#include "cache/manifest/manifest.hpp"
#include "imaging/ingest/import_steps.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace runner = imaging::ingest::runner;
using imaging::ingest::FileOutcome;
using imaging::ingest::IngestFailure;
using imaging::ingest::IngestProgressEvent;

TEST(IngestWorkers, LeaveTwoThreadsButNeverFallBelowTwo) {
  // The rule is the thread count minus two, but at least two: 8 threads give 6 workers, while 1
  // thread still gives 2.
  const std::pair<std::size_t, std::size_t> cases[] = {{1, 2}, {2, 2}, {4, 2}, {5, 3}, {8, 6}, {12, 10}, {16, 14}};
  for (const auto& [threads, workers] : cases) EXPECT_EQ(runner::worker_count(threads), workers) << threads;
}

class NullSink : public imaging::ingest::progress::IngestProgressSink {
 public:
  void emit_event(const IngestProgressEvent&) override {}
};

// Rows whose id is the file's stem, so two files of one stem are one content.
FileOutcome outcome_of(const fs::path& path) {
  if (path.extension() == ".bad") return FileOutcome{std::nullopt, IngestFailure{path.filename().string(), "bad", {}}};
  cache::manifest::NewPhotoRow row;
  row.id = path.stem().string();
  row.engagement_id = "eng-1";
  row.staging_path = path.string();
  row.capture_time = "2024-05-01T10:00:00Z";
  row.exif_json = "{}";
  return FileOutcome{row, std::nullopt};
}

TEST(RunParallelIngest, ParallelAndSerialRunsGiveTheSameTotals) {
  std::vector<fs::path> files;
  // i % 40 makes files 40 to 49 repeat the stems 0 to 9, and each seventh file fails. Of 50 files
  // 8 fail, which leaves 42 rows to insert.
  for (int i = 0; i < 50; ++i) files.emplace_back("/card/" + std::to_string(i % 40) + (i % 7 == 0 ? ".bad" : ".jpg"));
  for (const bool parallel : {true, false}) {
    SCOPED_TRACE(parallel ? "parallel" : "serial");
    // Each mode gets its own manifest; in a shared one the second run would find its rows already
    // there as duplicates.
    test_support::TempDir dir;
    auto manifest = imaging::ingest::import_steps::open_manifest(dir.path(), "eng-1");
    ASSERT_TRUE(manifest);
    NullSink sink;
    std::atomic<bool> cancel{false};
    const auto tally = runner::run_parallel_ingest(sink, cancel, manifest.value(), files, "/staging", outcome_of,
                                                   runner::RunOptions{8, parallel});
    EXPECT_EQ(tally.failures.size(), 8u);  // i = 0, 7, ..., 49
    EXPECT_EQ(tally.indexed + tally.skipped_duplicates, 42u);
    EXPECT_EQ(tally.inserted.size(), tally.indexed);
    // Six duplicates: stems 1, 3, 4, 5, 6 and 8 come a second time as files 41, 43 to 46 and 48.
    EXPECT_EQ(tally.skipped_duplicates, 42u - tally.indexed);
    EXPECT_EQ(tally.indexed, 36u);  // 34 stems below 40 and 0 and 7, first seen as .bad files
  }
}

TEST(RunParallelIngest, ACancelBeforeTheStartRecordsNothing) {
  test_support::TempDir dir;
  auto manifest = imaging::ingest::import_steps::open_manifest(dir.path(), "eng-1");
  NullSink sink;
  std::atomic<bool> cancel{true};
  // Both modes can share one manifest here, since neither may insert anything.
  for (const bool parallel : {true, false}) {
    const auto tally = runner::run_parallel_ingest(sink, cancel, manifest.value(), {"/card/a.jpg", "/card/b.jpg"},
                                                   "/staging", outcome_of, runner::RunOptions{4, parallel});
    EXPECT_EQ(tally.indexed, 0u);
    EXPECT_TRUE(tally.failures.empty());
  }
}

}  // namespace
