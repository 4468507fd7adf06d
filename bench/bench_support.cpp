/*
 * Gives benchmarks their folders, SQL quoting and timings of shell commands. The scratch folder is
 * settled on the first call and kept for the process, while the cache folder is worked out again
 * on each call.
 */
#include "bench_support.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace bench {

const std::string& bench_dir() {
  static const std::string dir = [] {
    std::filesystem::path base;
    // An empty variable counts as unset.
    if (const char* chosen = std::getenv("LF_BENCH_DIR"); chosen != nullptr && *chosen != '\0')
      base = chosen;
    else if (std::filesystem::is_directory("/dev/shm"))
      base = "/dev/shm";
    else
      base = std::filesystem::temp_directory_path();
    base /= "lf-bench";
    std::filesystem::create_directories(base);
    return base.string();
  }();
  return dir;
}

std::string bench_file(const std::string& name) { return (std::filesystem::path(bench_dir()) / name).string(); }

std::string cache_dir(const std::string& sub) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  // With neither variable set, the base is /tmp/.cache.
  std::filesystem::path dir = xdg && *xdg ? std::filesystem::path(xdg)
                                          : std::filesystem::path(home ? home : "/tmp") / ".cache";
  dir /= "lumenfold-bench";
  if (!sub.empty()) dir /= sub;
  std::filesystem::create_directories(dir);
  return dir.string();
}

std::string sql_text(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

void remove_sqlite_files(const std::string& path) {
  // Removing a file that does not exist is no error, so a database without companions is fine.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median_seconds(const std::string& command, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    // The first failure ends the series. The measured time includes starting the shell.
    if (std::system(command.c_str()) != 0) return 0;
    times.push_back(seconds_since(start));
  }
  std::sort(times.begin(), times.end());
  // Five runs give the third fastest, an even number the slower of the middle two; runs must be at
  // least 1.
  return times[times.size() / 2];
}

}  // namespace bench
