/*
 * Tells whether the previous run ended properly by a marker file that exists only while a run is
 * in progress. begin_run classifies a marker left behind and then writes its own; end_run deletes
 * it, so the next start finds nothing. The classification feeds the log line and, for an unclean
 * exit, the report that RunMarkerState hands out a single time. Marker text is parsed strictly,
 * and its version is filtered before it reaches a log or report.
 */
#include "app/run_marker.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"
#include "base/unique_fd.hpp"
#include "platform/linux/proc_info.hpp"

namespace app::run_marker {
namespace {

constexpr std::string_view k_target = "run_marker";

// Builds a RunMarker from parser events and refuses, at the first event, any
// shape other than the two accepted ones. A document the parser would make
// into a plain JSON value first could hide a duplicate key.
class MarkerReader {
 public:
  using Json = nlohmann::json;

  // `complete_` implies that both values are set: end_object checks them directly, and an array
  // reaches two elements only as a string followed by a number.
  std::optional<RunMarker> result() const {
    if (!complete_) return std::nullopt;
    return RunMarker{*version_, *secs_};
  }

  bool null() { return false; }
  bool boolean(bool) { return false; }
  bool number_integer(Json::number_integer_t n) {
    // Only a minus sign makes a signed number; "-0" is still zero.
    return n == 0 && number_unsigned(0);
  }
  // In an array the number must come second. For ["1.2.0", 1700000000] the string sees a count of
  // 0, the number sees 1 and end_array sees 2; the reverse order fails at its first element.
  bool number_unsigned(Json::number_unsigned_t n) {
    if (depth_ != 1) return false;
    if (shape_ == Shape::Object) {
      if (expect_ != Expect::Secs) return false;
      expect_ = Expect::Nothing;
    } else if (elements_++ != 1) {
      return false;
    }
    secs_ = n;
    return true;
  }
  bool number_float(Json::number_float_t, const Json::string_t&) { return false; }
  bool string(Json::string_t& text) {
    if (depth_ != 1) return false;
    if (shape_ == Shape::Object) {
      if (expect_ != Expect::Version) return false;
      expect_ = Expect::Nothing;
    } else if (elements_++ != 0) {
      return false;
    }
    version_ = text;
    return true;
  }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Shape::Object); }
  // Records which value must follow, so a string under "startedAtSecs" is refused. A key whose
  // value is already stored is a duplicate and ends the parse.
  bool key(Json::string_t& name) {
    if (name == "appVersion" && !version_) {
      expect_ = Expect::Version;
    } else if (name == "startedAtSecs" && !secs_) {
      expect_ = Expect::Secs;
    } else {
      return false;  // an unknown key, or one seen before
    }
    return true;
  }
  bool end_object() { return close(version_ && secs_); }
  bool start_array(std::size_t) { return open(Shape::Array); }
  bool end_array() { return close(elements_ == 2); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class Shape { None, Object, Array };
  enum class Expect { Nothing, Version, Secs };

  // Succeeds once per document: a nested object or array finds the depth at 1 and is refused.
  bool open(Shape shape) {
    if (depth_ != 0 || shape_ != Shape::None) return false;
    shape_ = shape;
    depth_ = 1;
    return true;
  }
  // Returning false for an incomplete marker makes the parser itself report failure.
  bool close(bool complete) {
    depth_ = 0;
    complete_ = complete;
    return complete;
  }

  Shape shape_ = Shape::None;
  Expect expect_ = Expect::Nothing;
  // 1 inside the outer object or array and 0 elsewhere, which is how a bare top-level string or
  // number is refused.
  int depth_ = 0;
  std::size_t elements_ = 0;
  bool complete_ = false;
  std::optional<std::string> version_;
  std::optional<std::uint64_t> secs_;
};

enum class ReadOutcome { Read, Missing, Failed };

// Appends to `out`, and a failure midway leaves the bytes read so far in it, so use the text only
// after Read. A missing file is kept apart from other errors because it is the normal case after a
// clean exit and deserves no warning.
ReadOutcome read_file(const std::filesystem::path& path, std::string& out) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) return ReadOutcome::Read;
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadOutcome::Failed;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// Flushed before and after the rename, so a crash or power cut leaves either
// the old marker or the new one whole.
bool write_marker(const std::filesystem::path& marker, std::string_view current_version, std::uint64_t now_secs) {
  std::string bytes;
  // dump throws when the version is not valid UTF-8; the caller then gets a plain failure.
  try {
    nlohmann::ordered_json value;
    value["appVersion"] = current_version;
    value["startedAtSecs"] = now_secs;
    bytes = value.dump();
  } catch (const nlohmann::ordered_json::exception&) {
    return false;
  }
  return base::replace_file(marker, bytes, {base::Durability::Flushed, /*create_folders=*/true}).has_value();
}

// The order of the tests decides the kind. An unparsable marker still proves that a run left one,
// so it counts as Unclean without a version. A changed version wins over a restart, so an update
// followed by a reboot is DuringUpdate.
PreviousRun classify(const std::filesystem::path& marker, std::string_view current_version, std::uint64_t boot_secs) {
  std::string text;
  switch (read_file(marker, text)) {
    case ReadOutcome::Missing:
      return {PreviousRunKind::NotDetected, std::nullopt};
    case ReadOutcome::Failed:
      LF_WARN(k_target, "could not read run marker");
      return {PreviousRunKind::NotDetected, std::nullopt};
    case ReadOutcome::Read:
      break;
  }
  const auto previous = parse_marker(text);
  if (!previous) return {PreviousRunKind::Unclean, std::nullopt};
  if (previous->app_version != current_version)
    return {PreviousRunKind::DuringUpdate, safe_version(previous->app_version)};
  // A boot time of 0 means unknown and skips this test. With a boot at 2000, a run started at 1000
  // ended before the restart, while one started at 2000 falls through to Unclean.
  if (boot_secs != 0 && previous->started_at_secs < boot_secs) return {PreviousRunKind::BeforeOsRestart, std::nullopt};
  return {PreviousRunKind::Unclean, safe_version(previous->app_version)};
}

}  // namespace

std::optional<RunMarker> parse_marker(std::string_view text) {
  // The JSON parser would skip a byte-order mark; a marker never has one.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  MarkerReader reader;
  // The final `true` also refuses anything but white space after the document, such as a second
  // object.
  if (!nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true)) return std::nullopt;
  return reader.result();
}

// Emptying the report under the lock means that of two simultaneous callers only one receives it.
std::optional<UncleanExitReport> RunMarkerState::take_report() {
  std::lock_guard lock(report_mutex_);
  return std::exchange(report_, std::nullopt);
}

// Classification has to come first, since writing destroys the evidence. A failed write is only
// logged and the previous run's result is still returned.
PreviousRun begin_run(const std::filesystem::path& data_dir, std::string_view current_version,
                      std::uint64_t now_secs, std::uint64_t boot_secs) {
  const auto marker = data_dir / k_marker_file;
  auto previous = classify(marker, current_version, boot_secs);
  if (!write_marker(marker, current_version, now_secs)) LF_WARN(k_target, "could not write run marker");
  return previous;
}

std::optional<std::pair<logging::Level, std::string>> describe_previous_run(const PreviousRun& run,
                                                                            std::string_view os_version) {
  const std::string version = run.version.value_or("unknown");
  switch (run.kind) {
    case PreviousRunKind::NotDetected:
      return std::nullopt;
    case PreviousRunKind::Unclean:
      return std::pair{logging::Level::Warn,
                       "previous run did not exit cleanly (v" + version + "); os " + std::string(os_version)};
    case PreviousRunKind::DuringUpdate:
      return std::pair{logging::Level::Info, "previous run ended during an update from v" + version};
    case PreviousRunKind::BeforeOsRestart:
      return std::pair{logging::Level::Info, std::string("previous run ended before the last OS restart")};
  }
  return std::nullopt;
}

void log_previous_run(const PreviousRun& run) {
  // Repeats the levels chosen in describe_previous_run, so that the system version is not looked
  // up for a record that would be filtered out. Change both together.
  const auto level = run.kind == PreviousRunKind::Unclean ? logging::Level::Warn : logging::Level::Info;
  if (run.kind == PreviousRunKind::NotDetected || !logging::enabled(level)) return;
  const std::string os = run.kind == PreviousRunKind::Unclean ? platform::linux::os_long_version() : std::string();
  if (const auto record = describe_previous_run(run, os)) logging::write(record->first, k_target, record->second);
}

void end_run(const std::filesystem::path& data_dir) {
  const auto marker = data_dir / k_marker_file;
  // A marker that is already gone is the wanted end state and draws no warning.
  if (::unlink(marker.c_str()) != 0 && errno != ENOENT) LF_WARN(k_target, "could not remove run marker");
}

// Accepts 1 to 32 ASCII letters, digits, dots and hyphens, starting with a digit, and rejects the
// rest whole instead of trimming it: "1.4.0-beta" passes, "v1.4.0" and "1.4.0+7" give none. This
// keeps line breaks and other stray text from the marker out of the log.
std::optional<std::string> safe_version(std::string_view text) {
  if (text.empty() || text.size() > 32 || text.front() < '0' || text.front() > '9') return std::nullopt;
  for (const char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
    if (!ok) return std::nullopt;
  }
  return std::string(text);
}

std::optional<UncleanExitReport> report_for(const PreviousRun& run) {
  if (run.kind != PreviousRunKind::Unclean) return std::nullopt;
  return UncleanExitReport{run.version};
}

// Three results are possible: null for no report, {} for an unclean exit of unknown version, and
// {"previousAppVersion":"1.4.0"} when the version is known.
nlohmann::ordered_json report_json(const std::optional<UncleanExitReport>& report) {
  if (!report) return nullptr;
  auto value = nlohmann::ordered_json::object();
  if (report->previous_app_version) value["previousAppVersion"] = *report->previous_app_version;
  return value;
}

}  // namespace app::run_marker
