// The bucketing pass over a large engagement beside the sqlite3 shell running
// the same single-row updates the pass writes, each in its own transaction,
// on a copy of the same manifest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/time_fmt.hpp"
#include "bench_support.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/mobile_sessions.hpp"
#include "cache/manifest/photos.hpp"
#include "imaging/bucketing/pass.hpp"

namespace {

using namespace cache::manifest;
using bench::bench_file;
using bench::Clock;
using bench::median_seconds;
using bench::remove_sqlite_files;
using bench::seconds_since;
using bench::sql_text;

constexpr int k_photos = 10'000;
constexpr int k_windows = 2'000;
constexpr int k_bodies = 4;
constexpr int k_windows_per_student = 5;
constexpr const char* k_engagement = "bench-engagement";
constexpr std::int64_t k_day_start = 1'714'550'400;  // 2024-05-01T08:00:00Z

std::string photo_id(int i) {
  char id[65];
  std::snprintf(id, sizeof id, "%064x", static_cast<unsigned>(i) * 2654435761u);
  return id;
}

std::string body(int window) { return "body-" + std::to_string(window % k_bodies); }
std::string student(int window) { return "student-" + std::to_string(window / k_windows_per_student); }
std::int64_t window_start(int window) { return k_day_start + window * 60; }
std::string at(std::int64_t seconds) { return base::time_fmt::to_rfc3339({seconds, 0}); }

// 2,000 windows of 400 students on four bodies, each 50 s long, and 10,000
// photos, five in each window once their body's offset is applied.
const std::string& engagement_manifest() {
  static const std::string path = [] {
    const std::string p = bench_file("bucketing_pass.sqlite");
    remove_sqlite_files(p);
    auto manifest = Manifest::open(p);
    if (!manifest) std::abort();
    for (int w = 0; w < k_windows; ++w) {
      const NewMobileSessionRow row{k_engagement,         student(w), at(window_start(w)), at(window_start(w) + 50),
                                    std::string("SN-1"), 0.5 * (w % k_bodies), body(w),  "2024-05-01T07:00:00+00:00"};
      if (!mobile_sessions::upsert_mobile_session(*manifest, row)) std::abort();
    }
    if (!manifest->connection().execute_batch("BEGIN")) std::abort();
    for (int i = 0; i < k_photos; ++i) {
      const int w = i % k_windows;
      const NewPhotoRow row{photo_id(i), k_engagement, "/staging/" + photo_id(i) + ".CR3", "/t.jpg", "/p.jpg",
                            at(window_start(w) + 5 + 8 * (i / k_windows)), std::string("SN-1"), "{}", body(w),
                            IngestMode::Copy};
      if (!photos::insert_photo(*manifest, row)) std::abort();
    }
    if (!manifest->connection().execute_batch("COMMIT")) std::abort();
    return p;
  }();
  return path;
}

class NoProgress final : public imaging::bucketing::progress::BucketProgressSink {
 public:
  void emit_event(const imaging::bucketing::BucketProgressEvent&) override {}
};

// The pass's writes as the shell would send them: one UPDATE per photo, each
// committed on its own.
std::string update_script() {
  const std::string script = bench_file("bucketing_pass_updates.sql");
  std::ofstream out(script);
  const std::string now = sql_text(base::time_fmt::to_rfc3339(base::time_fmt::Instant::now()));
  for (int i = 0; i < k_photos; ++i)
    out << "UPDATE photos SET bucket_student_id = " << sql_text(student(i % k_windows))
        << ", bucket_confidence = 'high', updated_at = " << now << " WHERE id = " << sql_text(photo_id(i)) << ";\n";
  return script;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_bucketing_pass(benchmark::State& state) {
  static const std::string script = update_script();
  const std::string reference_db = bench_file("reference_bucketing_pass.sqlite");
  const std::string shell = "rm -f " + reference_db + " " + reference_db + "-wal " + reference_db + "-shm && cp " +
                            engagement_manifest() + " " + reference_db + " && sqlite3 " + reference_db + " < " + script;
  const std::string db = bench_file("ours_bucketing_pass.sqlite");
  NoProgress sink;
  // The shell and the pass take turns, so that both meet the same load on a
  // shared machine; each side's median is compared.
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    state.PauseTiming();
    const double reference = median_seconds(shell, 1);
    if (reference == 0) return state.SkipWithError("reference command failed");
    theirs.push_back(reference);
    remove_sqlite_files(db);
    std::filesystem::copy_file(engagement_manifest(), db);
    auto manifest = Manifest::open(db);
    if (!manifest) return state.SkipWithError(manifest.error().message().c_str());
    state.ResumeTiming();
    const auto start = Clock::now();
    const auto summary = imaging::bucketing::run_bucketing_pass(*manifest, k_engagement, {}, sink);
    ours.push_back(seconds_since(start));
    if (!summary) return state.SkipWithError(summary.error().message().c_str());
    if (summary.value().photos_assigned_high != k_photos) return state.SkipWithError("photos missed their windows");
  }
  state.counters["us_per_photo"] = median(ours) / k_photos * 1e6;
  state.counters["speed_vs_sqlite3_shell"] = median(theirs) / median(ours);  // 1.0 = as fast as the shell
}
BENCHMARK(BM_bucketing_pass)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

