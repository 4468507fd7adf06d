#pragma once
// One RAW render helper process: started under resource limits with nothing
// of the program but its own two descriptors, ended with whatever it started.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace platform::linux {

/// What one render may spend, and how long a kept helper waits for work.
/// The defaults leave room for a 50-megapixel sensor rendered at half size,
/// several times over.
struct RawRenderLimits {
  std::uint64_t address_space_bytes = std::uint64_t{2} << 30;  // the helper's, over its life
  std::uint32_t cpu_seconds = 60;                              // per file, all threads together
  std::chrono::milliseconds wall_time{30'000};                 // per file
  std::chrono::seconds idle_time{30};  // a kept helper with no file for this long exits
};

/// A running helper. Requests and answers travel on `socket`; what the helper
/// writes to its standard error arrives on `messages`.
struct RawHelperProcess {
  pid_t pid = -1;
  base::UniqueFd socket;
  base::UniqueFd messages;
  unsigned renders = 0;  // files it has been sent
};

/// Starts the helper at `helper` in a process group of its own. The error
/// says why it could not be started.
base::Result<RawHelperProcess, std::string> start_raw_helper(const std::filesystem::path& helper,
                                                             const RawRenderLimits& limits);

/// How a helper ended, as waitpid gives it, or why that is not known.
struct RawHelperEnding {
  int status = 0;
  bool timed_out = false;  // still running at the deadline: killed
  int wait_error = 0;      // errno of a wait that failed
};

/// Waits until the helper has ended or `deadline` passes, then ends its
/// whole process group and reaps it. The helper is gone afterwards; its
/// descriptors stay open, with what it wrote before it ended.
RawHelperEnding end_raw_helper(RawHelperProcess& helper, std::chrono::steady_clock::time_point deadline);

}  // namespace platform::linux
