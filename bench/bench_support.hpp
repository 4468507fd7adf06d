#pragma once
// Small helpers for benchmarks that time a reference command beside our code.
#include <chrono>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

/// A folder for benchmark files: $LF_BENCH_DIR when set, else /dev/shm when
/// present (disk syncs would dominate both sides of a comparison equally and
/// hide the cost of the code itself), else the system temp folder.
const std::string& bench_dir();

/// The path of `name` inside `bench_dir()`; nothing is created.
std::string bench_file(const std::string& name);

/// A folder that keeps large generated inputs between runs:
/// ${XDG_CACHE_HOME:-~/.cache}/lumenfold-bench/<sub>, created when missing.
std::string cache_dir(const std::string& sub = "");

double seconds_since(Clock::time_point start);

/// `text` as an SQL string literal (single quotes doubled).
std::string sql_text(const std::string& text);

/// Removes an SQLite database file with its -wal and -shm companions.
void remove_sqlite_files(const std::string& path);

/// The median wall time of `runs` runs of `command` through /bin/sh, or 0 when
/// any run fails.
double median_seconds(const std::string& command, int runs = 5);

}  // namespace bench
