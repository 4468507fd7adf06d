// The manifest's bulk record writes beside the sqlite3 shell running the
// same statements on the same kind of file: one cull bucket's verdicts and
// bursts in one transaction, and a fetch's worth of session-window upserts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/time_fmt.hpp"
#include "bench_support.hpp"
#include "cache/manifest/buckets.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/mobile_sessions.hpp"
#include "cache/manifest/photos.hpp"

namespace {

using namespace cache::manifest;
using bench::bench_file;
using bench::Clock;
using bench::median_seconds;
using bench::seconds_since;
using bench::remove_sqlite_files;
using bench::sql_text;

constexpr int k_bucket_photos = 200;
// The shell runs this many buckets in one process, so that its start-up is
// not counted as bucket work.
constexpr int k_reference_buckets = 50;
constexpr int k_students = 100;
constexpr int k_windows_per_student = 100;
constexpr int k_windows = k_students * k_windows_per_student;
constexpr const char* k_engagement = "bench-engagement";

// Gives the same id for the same i on every call, which is how the verdicts and bursts find the
// rows that bucket_manifest inserted. The unsigned product wraps modulo 2^32, and the odd
// multiplier keeps the ids distinct.
std::string photo_id(int i) {
  char id[65];
  std::snprintf(id, sizeof id, "%064x", static_cast<unsigned>(i) * 2654435761u);
  return id;
}

// A migrated, empty manifest in WAL mode.
const std::string& empty_manifest() {
  static const std::string path = [] {
    const std::string p = bench_file("ops_template.sqlite");
    remove_sqlite_files(p);
    if (!Manifest::open(p)) std::abort();
    return p;
  }();
  return path;
}

// One student's bucket as the cull leaves it: 200 photos of the engagement.
const std::string& bucket_manifest() {
  static const std::string path = [] {
    const std::string p = bench_file("ops_bucket.sqlite");
    remove_sqlite_files(p);
    auto manifest = Manifest::open(p);
    if (!manifest) std::abort();
    for (int i = 0; i < k_bucket_photos; ++i) {
      const std::string id = photo_id(i);
      const NewPhotoRow row{id, k_engagement, "/home/photographer/staging/" + id + ".CR3", "/thumbs/" + id + ".jpg",
                            "/previews/" + id + ".jpg", "2024-05-01T10:00:00Z", std::string("SN-0042"), "{}",
                            std::nullopt, IngestMode::Copy};
      if (!photos::insert_photo(*manifest, row)) std::abort();
    }
    return p;
  }();
  return path;
}

const std::string k_face_signals = R"({"faces":1,"eyesOpen":0.97,"smile":0.64,"sharpness":0.81,"exposure":0.02})";

// Every fifth photo is kept with rating 5 and the others are rejected with -1, so 40 of the 200
// are kept. Scores climb from 0.5 to 0.699. The optional fields are all filled, which the script
// writer relies on when it dereferences them.
std::vector<CullVerdictRow> bucket_verdicts() {
  std::vector<CullVerdictRow> out;
  for (int i = 0; i < k_bucket_photos; ++i) {
    const bool kept = i % 5 == 0;
    out.push_back({photo_id(i), 0.5 + i * 0.001, kept ? CullDecision::Kept : CullDecision::Rejected,
                   kept ? std::optional<std::int64_t>(5) : std::optional<std::int64_t>(-1), k_face_signals});
  }
  return out;
}

// Integer division puts five neighbours in a burst: photos 0 to 4 share burst 0, and photos 195 to
// 199 share burst 39. The kept photo is thus the first of its burst.
std::vector<BurstWrite> bucket_bursts() {
  std::vector<BurstWrite> out;
  for (int i = 0; i < k_bucket_photos; ++i) out.push_back({photo_id(i), i / 5});
  return out;
}

// Both sides write the same verdicts and bursts over the same 200 rows again and again. These
// updates can be repeated without clashing, so neither side needs a fresh database between passes,
// unlike the upsert benchmark below.
void BM_write_bucket_verdicts(benchmark::State& state) {
  static const double reference = [] {
    const std::string script = bench_file("bucket.sql");
    std::ofstream out(script);
    const std::string now = sql_text(base::time_fmt::to_rfc3339(base::time_fmt::Instant::now()));
    const auto verdicts = bucket_verdicts();
    const auto bursts = bucket_bursts();
    // Each pass is one transaction of 400 updates, 200 for verdicts and 200 for bursts, so the
    // script holds 20,000 updates and 50 commits. The measured time is divided by the same 50 to
    // give seconds per bucket.
    for (int b = 0; b < k_reference_buckets; ++b) {
      out << "BEGIN DEFERRED;\n";
      for (const auto& v : verdicts)
        out << "UPDATE photos SET cull_score = " << *v.cull_score << ", cull_decision = "
            << sql_text(std::string(to_text(v.cull_decision))) << ", xmp_rating = " << *v.xmp_rating
            << ", face_signals_json = " << sql_text(*v.face_signals_json) << ", updated_at = " << now
            << " WHERE id = " << sql_text(v.photo_id) << ";\n";
      for (const auto& w : bursts)
        out << "UPDATE photos SET burst_index = " << *w.burst_index << ", updated_at = " << now
            << " WHERE id = " << sql_text(w.photo_id) << ";\n";
      out << "COMMIT;\n";
    }
    out.close();
    const std::string db = bench_file("reference_bucket.sqlite");
    remove_sqlite_files(db);
    // The shell works on its own copy, taken before our side opens the original for writing, so
    // neither side's updates reach the other's file.
    std::filesystem::copy_file(bucket_manifest(), db);
    return median_seconds("sqlite3 " + db + " < " + script) / k_reference_buckets;
  }();
  if (reference == 0) return state.SkipWithError("reference command failed");
  const auto verdicts = bucket_verdicts();
  const auto bursts = bucket_bursts();
  auto manifest = Manifest::open(bucket_manifest());
  if (!manifest) return state.SkipWithError(manifest.error().message().c_str());
  const auto start = Clock::now();
  for (auto _ : state) {
    auto written = buckets::write_bucket_verdicts_atomic(*manifest, verdicts, bursts);
    if (!written) return state.SkipWithError(written.error().message().c_str());
  }
  const double ours = seconds_since(start) / static_cast<double>(state.iterations());
  // Seconds per bucket become microseconds per photo: 0.002 s over 200 photos is 10.
  state.counters["us_per_photo"] = ours / k_bucket_photos * 1e6;
  state.counters["speed_vs_sqlite3_shell"] = reference / ours;  // 1.0 = as fast as the shell
}
BENCHMARK(BM_write_bucket_verdicts)->Unit(benchmark::kMicrosecond);

NewMobileSessionRow window(int i) {
  const int student = i / k_windows_per_student, slot = i % k_windows_per_student;
  char start[32], end[32];
  // Slots 0 to 99 reach day 5, hour 3. More than 744 windows per student would run past the 31st
  // and produce dates that do not exist.
  std::snprintf(start, sizeof start, "2024-05-%02dT%02d:%02d:00Z", 1 + slot / 24, slot % 24, student % 60);
  std::snprintf(end, sizeof end, "2024-05-%02dT%02d:%02d:59Z", 1 + slot / 24, slot % 24, student % 60);
  return {k_engagement,
          "student-" + std::to_string(student),
          start,
          end,
          std::string("SN-00") + std::to_string(student % 4),
          -1.25 + student * 0.5,
          std::string("offset-") + std::to_string(student % 4),
          "2024-05-01T08:00:00+00:00"};
}

// Writes the script and returns its path. The two forms get separate file names, so building one
// does not overwrite the other. The stream's destructor flushes the file on return, before the
// caller hands it to the shell.
std::string upsert_script(const std::vector<NewMobileSessionRow>& rows, bool one_transaction) {
  const std::string script = bench_file(one_transaction ? "upserts_one_tx.sql" : "upserts.sql");
  std::ofstream out(script);
  if (one_transaction) out << "BEGIN DEFERRED;\n";
  for (const auto& r : rows)
    out << "INSERT INTO mobile_sessions_cache (engagement_id, student_id, window_start, window_end, camera_serial, "
           "camera_offset_seconds, camera_offset_id, fetched_at) VALUES ("
        << sql_text(r.engagement_id) << ", " << sql_text(r.student_id) << ", " << sql_text(r.window_start) << ", "
        << sql_text(r.window_end) << ", " << sql_text(*r.camera_serial) << ", " << r.camera_offset_seconds << ", "
        << sql_text(*r.camera_offset_id) << ", " << sql_text(r.fetched_at)
        << ") ON CONFLICT(engagement_id, student_id, window_start) DO UPDATE SET window_end = excluded.window_end, "
           "camera_serial = excluded.camera_serial, camera_offset_seconds = excluded.camera_offset_seconds, "
           "camera_offset_id = excluded.camera_offset_id, fetched_at = excluded.fetched_at;\n";
  if (one_transaction) out << "COMMIT;\n";
  return script;
}

void BM_upsert_mobile_sessions(benchmark::State& state) {
  static const std::vector<NewMobileSessionRow> rows = [] {
    std::vector<NewMobileSessionRow> out;
    for (int i = 0; i < k_windows; ++i) out.push_back(window(i));
    return out;
  }();
  // Each run starts from the empty template, because rows left by an earlier run would turn the
  // inserts into conflict updates, which is different work. The -wal and -shm files are removed
  // because they belong to the database being replaced.
  const auto shell = [](const std::string& script) {
    const std::string db = bench_file("reference_upserts.sqlite");
    return median_seconds("rm -f " + db + " " + db + "-wal " + db + "-shm && cp " + empty_manifest() + " " + db +
                          " && sqlite3 " + db + " < " + script);
  };
  // Each upsert is its own autocommit statement, as the shell runs them
  // line by line; the one-transaction run shows what the commits cost.
  static const double reference = shell(upsert_script(rows, false));
  static const double reference_one_transaction = shell(upsert_script(rows, true));
  if (reference == 0 || reference_one_transaction == 0) return state.SkipWithError("reference command failed");
  const std::string db = bench_file("ours_upserts.sqlite");
  double total = 0;
  for (auto _ : state) {
    // Pausing keeps the file copy and the open out of the library's timer. The separate clock
    // started after resuming covers the upsert loop alone and feeds the ratios.
    state.PauseTiming();
    remove_sqlite_files(db);
    std::filesystem::copy_file(empty_manifest(), db);
    auto manifest = Manifest::open(db);
    if (!manifest) return state.SkipWithError(manifest.error().message().c_str());
    state.ResumeTiming();
    const auto start = Clock::now();
    for (const auto& row : rows)
      if (!mobile_sessions::upsert_mobile_session(*manifest, row)) return state.SkipWithError("upsert failed");
    total += seconds_since(start);
  }
  const double ours = total / static_cast<double>(state.iterations());
  state.counters["us_per_upsert"] = ours / k_windows * 1e6;
  state.counters["speed_vs_sqlite3_shell"] = reference / ours;
  // Sets our separate upserts against the shell's single transaction. If the shell took 2 s and
  // 0.1 s in its two forms and ours took 1 s, the two ratios would be 2.0 and 0.1.
  state.counters["speed_vs_shell_one_transaction"] = reference_one_transaction / ours;
}
BENCHMARK(BM_upsert_mobile_sessions)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
