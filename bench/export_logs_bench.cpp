// The log archive: export_logs of five full-size log files against `zip -q`
// packing the same files in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "commands/export_logs.hpp"

namespace {

namespace fs = std::filesystem;
using bench::Clock;

// File 0 carries no number in its name and files 1 to 4 end in .1 to .4, so the folder looks like
// one live log with four rotated ones.
constexpr std::size_t k_files = 5;
constexpr std::size_t k_file_bytes = 5'000'000;  // the size at which the log rotates

// Log lines as the application writes them: varied enough that deflate has
// real work to do.
std::string log_text(std::uint64_t seed) {
  static const char* const k_targets[] = {"imaging::ingest", "imaging::culling", "cache::manifest", "ipc::emit",
                                          "commands::app_settings", "imaging::edit_bridge"};
  static const char* const k_words[] = {"imported", "photo", "bucket", "student", "verdict", "kept", "rejected",
                                        "preview", "rendered", "in", "ms", "from", "card", "session", "window"};
  std::mt19937_64 rng(seed);
  std::string text;
  // The loop stops only after passing the target, so the text overshoots by part of a line. A line
  // is at most about 210 characters, so 256 spare bytes keep the string from reallocating.
  text.reserve(k_file_bytes + 256);
  while (text.size() < k_file_bytes) {
    char stamp[48];
    // Days stop at 28, so the date exists in whichever month is drawn.
    std::snprintf(stamp, sizeof stamp, "[2026-%02d-%02d][%02d:%02d:%02d]", static_cast<int>(rng() % 12 + 1),
                  static_cast<int>(rng() % 28 + 1), static_cast<int>(rng() % 24), static_cast<int>(rng() % 60),
                  static_cast<int>(rng() % 60));
    text += stamp;
    text += "[";
    text += k_targets[rng() % std::size(k_targets)];
    text += "][INFO] ";
    for (int w = 0, n = static_cast<int>(rng() % 8 + 4); w < n; ++w) {
      text += k_words[rng() % std::size(k_words)];
      text += ' ';
    }
    char hash[24];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(rng()));
    text += hash;
    text += " /media/card/DCIM/100CANON/IMG_" + std::to_string(rng() % 10000) + ".CR3\n";
  }
  // Cuts the last line short to reach exactly k_file_bytes. log_folder compares file sizes with
  // that number, and a longer text would be rewritten on each run.
  text.resize(k_file_bytes);
  return text;
}

// Creates the folder on first use and reuses files that already have the right size. Only the size
// is compared, so after changing log_text the old files must be deleted for the new text to be
// used.
fs::path log_folder() {
  const fs::path logs = fs::path(bench::bench_dir()) / "export_logs_bench" / "logs";
  fs::create_directories(logs);
  for (std::size_t i = 0; i < k_files; ++i) {
    const auto file = logs / ("Lumenfold Photographer" + (i == 0 ? std::string() : "." + std::to_string(i)) + ".log");
    std::error_code ec;
    // For a missing file, file_size with an error code returns the largest value of its type,
    // which differs from k_file_bytes, so the file is written. The index is the seed, which gives
    // the files different contents.
    if (fs::file_size(file, ec) != k_file_bytes) std::ofstream(file, std::ios::binary) << log_text(i);
  }
  return logs;
}

void BM_export_logs(benchmark::State& state) {
  static const fs::path logs = log_folder();
  // The archive folder and the reference zip sit beside the logs folder, not in it, so the `*` in
  // the shell command doesn't pack earlier output.
  const fs::path desktop = logs.parent_path() / "Desktop";
  fs::create_directories(desktop);
  const auto reference_zip = (logs.parent_path() / "reference.zip").string();
  // The old zip is removed first because zip would otherwise update the existing archive instead
  // of building a new one. The `&&` chain makes any failing step fail the whole command.
  const double reference =
      bench::median_seconds("rm -f '" + reference_zip + "' && cd '" + logs.string() + "' && zip -q '" + reference_zip + "' *");
  if (reference == 0) return state.SkipWithError("zip failed");
  std::vector<double> ours;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto archive = commands::export_logs::export_logs_to(logs, desktop);
    ours.push_back(bench::seconds_since(start));
    if (!archive) return state.SkipWithError(archive.error().message().c_str());
  }
  std::sort(ours.begin(), ours.end());
  // With the five iterations set at registration, this is index 2 of the sorted times, so one slow
  // run doesn't shift the result.
  const double median = ours[ours.size() / 2];
  state.counters["ours_s"] = median;
  state.counters["zip_s"] = reference;
  state.counters["speed_vs_zip"] = reference / median;  // above 1.0: faster than zip
  // The name must match the archive that export_logs_to leaves in the folder, since this form of
  // file_size throws when the file doesn't exist.
  state.counters["ours_bytes"] = static_cast<double>(fs::file_size(desktop / "lumenfold-logs.zip"));
  state.counters["zip_bytes"] = static_cast<double>(fs::file_size(reference_zip));
}
BENCHMARK(BM_export_logs)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
