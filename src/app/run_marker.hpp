#pragma once
// The marker file the application keeps in its data directory while it runs.
// A marker found at start-up means the previous run did not exit cleanly; only
// a crash or kill of the same version becomes a report for the interface.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "logging/log.hpp"

namespace app::run_marker {

inline constexpr std::string_view k_marker_file = "run-marker.json";

/// The marker's content: {"appVersion": text, "startedAtSecs": unsigned}.
struct RunMarker {
  std::string app_version;
  std::uint64_t started_at_secs = 0;
};

/// Reads a marker strictly: an object with exactly the two keys (each once) or
/// an array of the two values in that order, then only JSON whitespace.
std::optional<RunMarker> parse_marker(std::string_view text);

enum class PreviousRunKind { NotDetected, Unclean, DuringUpdate, BeforeOsRestart };

struct PreviousRun {
  PreviousRunKind kind = PreviousRunKind::NotDetected;
  /// The marker's version after `safe_version`; only for Unclean and
  /// DuringUpdate.
  std::optional<std::string> version;
  bool operator==(const PreviousRun&) const = default;
};

struct UncleanExitReport {
  std::optional<std::string> previous_app_version;
  bool operator==(const UncleanExitReport&) const = default;
};

/// The shell's managed state of the marker: the data directory it lives in
/// and the report of this run, handed out once.
class RunMarkerState {
 public:
  RunMarkerState(std::filesystem::path data_dir, std::optional<UncleanExitReport> report)
      : data_dir_(std::move(data_dir)), report_(std::move(report)) {}

  const std::filesystem::path& data_dir() const { return data_dir_; }
  /// The report, leaving none behind: concurrent callers get it at most once.
  std::optional<UncleanExitReport> take_report();

 private:
  std::filesystem::path data_dir_;
  std::mutex report_mutex_;
  std::optional<UncleanExitReport> report_;
};

/// Classifies the previous run from the marker in `data_dir`, then writes the
/// marker of this run (a failed write is logged and changes nothing). Never
/// fails. `boot_secs` is 0 when the boot time is unknown.
PreviousRun begin_run(const std::filesystem::path& data_dir, std::string_view current_version,
                      std::uint64_t now_secs, std::uint64_t boot_secs);

/// The record `log_previous_run` writes (level and message), none for
/// NotDetected. `os_version` is the operating system's long version text.
std::optional<std::pair<logging::Level, std::string>> describe_previous_run(const PreviousRun& run,
                                                                            std::string_view os_version);

/// Logs the classification with the target "run_marker".
void log_previous_run(const PreviousRun& run);

/// Deletes the marker; a marker already gone is fine. Never fails.
void end_run(const std::filesystem::path& data_dir);

/// `text` when it is a plausible version: 1 to 32 bytes, an ASCII digit first,
/// then ASCII letters, digits, '.' and '-'. A version read from the marker
/// reaches the log and the interface only in this form.
std::optional<std::string> safe_version(std::string_view text);

/// The report kept for the interface: one for Unclean only.
std::optional<UncleanExitReport> report_for(const PreviousRun& run);

/// The answer of `take_unclean_exit_report`: null without a report, {} for a
/// report without a version, else {"previousAppVersion": version}.
nlohmann::ordered_json report_json(const std::optional<UncleanExitReport>& report);

}  // namespace app::run_marker
