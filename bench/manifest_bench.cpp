// The manifest store beside the sqlite3 shell doing the same work on the
// same kind of file: inserting photos, listing them as the interface's JSON,
// and the common open of an already verified manifest.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/time_fmt.hpp"
#include "bench_support.hpp"
#include "cache/manifest/decode.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "cache/manifest/types_json.hpp"

namespace {

using namespace cache::manifest;
using bench::bench_file;
using bench::Clock;
using bench::median_seconds;
using bench::seconds_since;
using bench::remove_sqlite_files;
using bench::sql_text;

constexpr int k_photos = 20000;
constexpr int k_opens = 2000;
constexpr const char* k_engagement = "bench-engagement";

// Builds row i from i alone, so the shell's script and our own inserts carry the same data. The id
// multiplies i by an odd constant modulo 2^32, which keeps ids distinct but not ascending: i = 1
// gives 2654435761, while i = 2 wraps round to 1013904226.
NewPhotoRow photo(int i) {
  char id[65];
  // Leading zeros pad the 32-bit product to 64 hex digits, which with the terminator exactly fill
  // the 65 bytes.
  std::snprintf(id, sizeof id, "%064x", i * 2654435761u);
  const std::string name = "IMG_" + std::to_string(10000 + i);
  char time[32];
  // The index counts seconds from midnight, so i = 19999 becomes 05:33:19. The 20,000 times are
  // therefore distinct, fall on one day and rise with i, which leaves the listing's ORDER BY a
  // single possible order.
  std::snprintf(time, sizeof time, "2024-05-01T%02d:%02d:%02dZ", (i / 3600) % 24, (i / 60) % 60, i % 60);
  // The serial must stay set, because the script writer in BM_insert_photos dereferences it
  // without a check. That script also spells the offset id and the mode as the literals NULL and
  // 'copy', so changing either here means changing it there.
  return NewPhotoRow{id,
                     k_engagement,
                     "/home/photographer/Pictures/Lumenfold/staging/" + name + ".CR3",
                     "/home/photographer/.local/share/com.lumenfold.photographer/thumbs/" + name + ".jpg",
                     "/home/photographer/.local/share/com.lumenfold.photographer/previews/" + name + ".jpg",
                     time,
                     "SN-0042-1187",
                     R"({"camera_make":"Canon","camera_make_clean":"Canon","camera_model":"Canon EOS R6",)"
                     R"("camera_model_clean":"Canon EOS R6","camera_serial":"SN-0042-1187","capture_time":")" +
                         std::string(time) +
                         R"(","lens_model":"RF24-70mm F2.8 L IS USM","iso":400,"aperture":2.8,)"
                         R"("shutter_seconds":0.004,"white_balance_kelvin":null})",
                     std::nullopt,
                     IngestMode::Copy};
}

// A migrated, empty manifest in WAL mode that each run starts from.
const std::string& template_manifest() {
  static const std::string path = [] {
    const std::string p = bench_file("template.sqlite");
    remove_sqlite_files(p);
    // The opened Manifest is a temporary that ends with this condition, before a caller copies the
    // file. There is no error to return from here, so a failed open aborts.
    if (!Manifest::open(p)) std::abort();
    return p;
  }();
  return path;
}

void BM_insert_photos(benchmark::State& state) {
  static const double reference = [] {
    // The same 20,000 rows, each its own statement in autocommit mode, with
    // the 12 columns the insert operation writes.
    const std::string script = bench_file("insert.sql");
    std::ofstream out(script);
    const std::string now = base::time_fmt::to_rfc3339(base::time_fmt::Instant::now());
    for (int i = 0; i < k_photos; ++i) {
      const auto p = photo(i);
      out << "INSERT INTO photos (id, engagement_id, staging_path, thumbnail_path, preview_path, capture_time, "
             "camera_serial, exif_json, camera_offset_id, ingest_mode, created_at, updated_at) VALUES ("
          << sql_text(p.id) << ", " << sql_text(p.engagement_id) << ", " << sql_text(p.staging_path) << ", "
          << sql_text(p.thumbnail_path) << ", " << sql_text(p.preview_path) << ", " << sql_text(p.capture_time)
          << ", " << sql_text(*p.camera_serial) << ", " << sql_text(p.exif_json) << ", NULL, 'copy', "
          << sql_text(now) << ", " << sql_text(now) << ");\n";
    }
    // Closing flushes the buffered tail of the script; without it the shell could read a file cut
    // off in the middle of a statement.
    out.close();
    const std::string db = bench_file("reference_insert.sqlite");
    // The command begins with a fresh template copy, since a repeated run would otherwise insert
    // the same ids again. The -wal and -shm files go too, because SQLite could take a leftover log
    // for part of the new database.
    return median_seconds("rm -f " + db + " " + db + "-wal " + db + "-shm && cp " + template_manifest() + " " + db +
                          " && sqlite3 " + db + " < " + script);
  }();
  if (reference == 0) return state.SkipWithError("reference command failed");
  // Rows are formatted ahead of the loop so that building strings stays out of the measured
  // inserts.
  const std::vector<NewPhotoRow> rows = [] {
    std::vector<NewPhotoRow> out;
    for (int i = 0; i < k_photos; ++i) out.push_back(photo(i));
    return out;
  }();
  const std::string db = bench_file("ours_insert.sqlite");
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    remove_sqlite_files(db);
    std::filesystem::copy_file(template_manifest(), db);
    auto manifest = Manifest::open(db);
    if (!manifest) return state.SkipWithError(manifest.error().message().c_str());
    state.ResumeTiming();
    const auto start = Clock::now();
    for (const auto& row : rows)
      if (!photos::insert_photo(*manifest, row)) return state.SkipWithError("insert failed");
    total += seconds_since(start);
  }
  // The total is averaged per iteration first: a reference of 0.6 s against 1.2 s over three
  // iterations gives 0.6 / 0.4 = 1.5, so above 1.0 means faster than the shell.
  state.counters["speed_vs_sqlite3_shell"] = reference / (total / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_insert_photos)->Unit(benchmark::kMillisecond)->Iterations(3);

// A manifest holding the 20,000 photos, shared by the listing benchmark.
const std::string& listed_manifest() {
  static const std::string path = [] {
    const std::string p = bench_file("listed.sqlite");
    remove_sqlite_files(p);
    auto manifest = Manifest::open(p);
    if (!manifest) std::abort();
    for (int i = 0; i < k_photos; ++i)
      if (!photos::insert_photo(*manifest, photo(i))) std::abort();
    return p;
  }();
  return path;
}

void BM_list_photos_json(benchmark::State& state) {
  // Evaluating the argument fills the listed manifest before the shell is timed. The static
  // matters here because the library picks the iteration count itself and may call this function
  // several times; the shell is still measured once.
  static const double reference =
      median_seconds("sqlite3 -json " + listed_manifest() + " \"SELECT " + decode::photo_column_list() +
                     " FROM photos WHERE engagement_id = '" + k_engagement + "' ORDER BY capture_time ASC\" > " +
                     bench_file("reference_list.json"));
  if (reference == 0) return state.SkipWithError("reference command failed");
  std::size_t bytes = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    auto manifest = Manifest::open(listed_manifest());
    if (!manifest) return state.SkipWithError(manifest.error().message().c_str());
    const auto photos = cache::manifest::photos::list_by_engagement(*manifest, k_engagement);
    // An error and a wrong count both stop the run, so a listing that found too few rows cannot
    // pass for a fast one.
    if (!photos || photos->size() != static_cast<std::size_t>(k_photos)) return state.SkipWithError("list failed");
    const std::string json = to_json_text(*photos);
    bytes = json.size();
    // Marks the text as used, so the compiler cannot drop the serialising work.
    benchmark::DoNotOptimize(json.data());
  }
  const double ours = seconds_since(start) / static_cast<double>(state.iterations());
  state.counters["json_bytes"] = static_cast<double>(bytes);
  state.counters["speed_vs_sqlite3_shell"] = reference / ours;
}
BENCHMARK(BM_list_photos_json)->Unit(benchmark::kMillisecond);

void BM_open_verified(benchmark::State& state) {
  const std::string& path = listed_manifest();
  // The result is seconds per open: a script that took 0.1 s for its 2000 opens would give 50
  // microseconds.
  static const double reference = [&] {
    // One shell process opening the file k_opens times and running the same
    // two queries keeps its own start-up out of the per-open time.
    const std::string script = bench_file("open.sql");
    std::ofstream out(script);
    for (int i = 0; i < k_opens; ++i)
      out << ".open " << path << "\nPRAGMA user_version;\nSELECT count(*) FROM sqlite_master;\n";
    out.close();
    return median_seconds("sqlite3 < " + script + " > /dev/null") / k_opens;
  }();
  if (reference == 0) return state.SkipWithError("reference command failed");
  if (!Manifest::open(path)) return state.SkipWithError("first open failed");  // the full verification
  const auto start = Clock::now();
  for (auto _ : state) {
    // The Manifest is destroyed at the end of each pass, so the measured time covers letting go of
    // it as well as opening it.
    auto manifest = Manifest::open(path);
    if (!manifest) return state.SkipWithError(manifest.error().message().c_str());
  }
  state.counters["speed_vs_sqlite3_shell"] = reference / (seconds_since(start) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_open_verified)->Unit(benchmark::kMicrosecond);

}  // namespace
