#pragma once
// Starting, flushing and stopping the logging facility behind logging/log.hpp.
#include <cstddef>
#include <filesystem>
#include <string>

#include "logging/event_forwarder.hpp"
#include "logging/log.hpp"

namespace logging {

inline constexpr std::size_t k_max_file_bytes = 5'000'000;
/// The log file and its rotated predecessors together.
inline constexpr std::size_t k_files_kept = 5;

struct LogConfig {
  std::filesystem::path log_dir;  // created when missing; empty: no log file
  std::string file_stem;          // the application's name: the file is "<stem>.log"
  bool to_stdout = true;
  EventCallback on_event;  // the interface's log event; empty: none
  std::size_t max_file_bytes = k_max_file_bytes;  // only tests pick another size
};

/// Starts the facility, or restarts it with new settings: from now on records
/// of info level and above that pass the target filter go to standard output,
/// the log file and the interface's callback, in that order. Never fails: an
/// output that cannot be opened is left out and the others still work. The
/// log file rotates before it would grow past `max_file_bytes`; "<stem>.log"
/// and "<stem>.1.log" to "<stem>.4.log" remain, the lowest number the newest.
void init(LogConfig config) noexcept;

/// Writes out whatever the outputs still buffer.
void flush() noexcept;

/// Stops the facility: records are dropped again and `active()` is false.
/// Lines already queued for the interface are delivered before this returns
/// (unless it is called from the interface's callback itself); the outputs are
/// flushed.
void shutdown() noexcept;

/// What a fatal-signal handler may use without locks or allocation.
struct CrashOutputs {
  bool to_stdout = false;
  const char* file_path = nullptr;  // null: no log file
};

/// The outputs of the running facility, or null when it is not running. The
/// data pointed to stays valid until the process ends.
const CrashOutputs* crash_outputs() noexcept;

}  // namespace logging
