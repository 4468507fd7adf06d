/*
 * Drives the run marker through a whole start and exit: begin_run reads the marker found in a data
 * directory, classifies the run that left it, and writes a new marker in its place. end_run
 * removes the marker, so finding one at the next start means the earlier run did not get that far.
 * A table of marker contents checks the classification together with the JSON report built from
 * it. Further tests cover file system trouble, the version filter, the log wording and the
 * one-time hand-out of the report.
 */
#include "app/run_marker.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "support/file_text.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::read_text;
using test_support::write_text;
namespace fs = std::filesystem;
using app::run_marker::PreviousRun;
using app::run_marker::PreviousRunKind;

// Seconds, like startedAtSecs. The ArrayForm and KeysInOtherOrder cases spell out 1000005, which
// is this value plus 5, so raising it beyond that would turn them into runs from before the boot.
constexpr std::uint64_t k_boot = 1'000'000;

// The temporary files a marker write left behind in `dir`.
std::vector<std::string> temporaries(const fs::path& dir) {
  // Directory order is unspecified and the names are not sorted, which is enough while the tests
  // expect at most one name. The iterator throws when `dir` does not exist.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
  return names;
}

// Builds the exact bytes begin_run must write, so key order and the lack of spaces matter:
// marker("0.1.0", 7) gives {"appVersion":"0.1.0","startedAtSecs":7}. The version goes in without
// escaping, so a quote or backslash in it would break the JSON.
std::string marker(const std::string& version, std::uint64_t started) {
  return R"({"appVersion":")" + version + R"(","startedAtSecs":)" + std::to_string(started) + "}";
}

// One start of the app: the marker found on disk, the facts passed to begin_run, and the expected
// outcome. The name becomes part of the test name, so it must be unique and made of letters and
// digits.
struct MarkerCase {
  std::string name;
  std::optional<std::string> content;  // none: no marker file
  std::string current_version;
  // Zero stands for an unknown boot time and turns the comparison with the start off:
  // BootTimeUnknown has a start of 5 and still counts as unclean.
  std::uint64_t boot_secs;
  PreviousRun expected;
  // "null" means there is nothing to report, while "{}" is a report of an unclean exit whose
  // version is not known.
  std::string report;  // the answer of take_unclean_exit_report
};

// Leaving the version out is the expectation for corrupt markers and for versions that
// safe_version refuses.
PreviousRun run(PreviousRunKind kind, std::optional<std::string> version = std::nullopt) {
  PreviousRun previous;
  previous.kind = kind;
  previous.version = std::move(version);
  return previous;
}

std::vector<MarkerCase> marker_cases() {
  // The boot comparison is strict: a start of 1000000 equals the boot time and is unclean, 999999
  // is before the restart. Several corrupt cases use a start of 5, long before the boot, so a
  // parser that wrongly accepted them would answer BeforeOsRestart and fail the case.
  return {
    {"NoMarker", std::nullopt, "1.4.2", k_boot, run(PreviousRunKind::NotDetected), "null"},
    {"SameVersionAfterBoot", marker("1.4.2", k_boot + 5), "1.4.2", k_boot,
     run(PreviousRunKind::Unclean, "1.4.2"), R"({"previousAppVersion":"1.4.2"})"},
    {"BootTimeUnknown", marker("1.4.2", 5), "1.4.2", 0, run(PreviousRunKind::Unclean, "1.4.2"),
     R"({"previousAppVersion":"1.4.2"})"},
    {"StartedAtBoot", marker("1.4.2", k_boot), "1.4.2", k_boot, run(PreviousRunKind::Unclean, "1.4.2"),
     R"({"previousAppVersion":"1.4.2"})"},
    {"StartedBeforeBoot", marker("1.4.2", k_boot - 1), "1.4.2", k_boot,
     run(PreviousRunKind::BeforeOsRestart), "null"},
    {"OtherVersion", marker("1.3.0", k_boot + 5), "1.4.2", k_boot, run(PreviousRunKind::DuringUpdate, "1.3.0"), "null"},
    {"OtherUnsafeVersion", marker("v/1", k_boot + 5), "1.4.2", k_boot,
     run(PreviousRunKind::DuringUpdate), "null"},
    {"SameUnsafeVersion", marker("v1.4", k_boot + 5), "v1.4", k_boot, run(PreviousRunKind::Unclean), "{}"},
    {"ArrayForm", R"(["1.4.2",1000005])", "1.4.2", k_boot, run(PreviousRunKind::Unclean, "1.4.2"),
     R"({"previousAppVersion":"1.4.2"})"},
    {"TrailingWhitespace", marker("1.4.2", k_boot + 5) + " \t\r\n", "1.4.2", k_boot,
     run(PreviousRunKind::Unclean, "1.4.2"), R"({"previousAppVersion":"1.4.2"})"},
    {"KeysInOtherOrder", R"({"startedAtSecs":1000005,"appVersion":"1.4.2"})", "1.4.2", k_boot,
     run(PreviousRunKind::Unclean, "1.4.2"), R"({"previousAppVersion":"1.4.2"})"},
    // Anything else is a corrupt marker: an unclean exit without a version.
    {"NotJson", "garbage", "1.4.2", k_boot, run(PreviousRunKind::Unclean), "{}"},
    {"Empty", "", "1.4.2", k_boot, run(PreviousRunKind::Unclean), "{}"},
    {"MissingStart", R"({"appVersion":"1.4.2"})", "1.4.2", k_boot, run(PreviousRunKind::Unclean), "{}"},
    {"NegativeStart", R"({"appVersion":"1.4.2","startedAtSecs":-5})", "1.4.2", k_boot,
     run(PreviousRunKind::Unclean), "{}"},
    {"FractionalStart", R"({"appVersion":"1.4.2","startedAtSecs":5.5})", "1.4.2", k_boot,
     run(PreviousRunKind::Unclean), "{}"},
    {"StartAboveU64", R"({"appVersion":"1.4.2","startedAtSecs":18446744073709551616})", "1.4.2", k_boot,
     run(PreviousRunKind::Unclean), "{}"},
    {"ThirdKey", R"({"appVersion":"1.4.2","startedAtSecs":5,"pid":1})", "1.4.2", k_boot,
     run(PreviousRunKind::Unclean), "{}"},
    {"DuplicateKey", R"({"appVersion":"1.4.2","appVersion":"1.4.2","startedAtSecs":5})", "1.4.2", k_boot,
     run(PreviousRunKind::Unclean), "{}"},
    {"VersionNotText", R"({"appVersion":142,"startedAtSecs":5})", "1.4.2", k_boot,
     run(PreviousRunKind::Unclean), "{}"},
    {"ArrayOfThree", R"(["1.4.2",5,6])", "1.4.2", k_boot, run(PreviousRunKind::Unclean), "{}"},
    {"TrailingGarbage", marker("1.4.2", 5) + "x", "1.4.2", k_boot, run(PreviousRunKind::Unclean), "{}"},
    {"ByteOrderMark", "\xEF\xBB\xBF" + marker("1.4.2", 5), "1.4.2", k_boot,
     run(PreviousRunKind::Unclean), "{}"},
};
}

class BeginRun : public testing::TestWithParam<MarkerCase> {};

// Each case gets its own directory, so a marker cannot leak from one case into the next.
TEST_P(BeginRun, ClassifiesThePreviousRunAndWritesANewMarker) {
  const auto& c = GetParam();
  test_support::TempDir dir;
  if (c.content) write_text(dir.path() / "run-marker.json", *c.content);

  // The new start time, 2000000, differs from the starts in the table, so the file check below
  // cannot pass on an old marker that was left in place.
  const auto previous = app::run_marker::begin_run(dir.path(), c.current_version, 2'000'000, c.boot_secs);
  EXPECT_EQ(previous, c.expected);
  // The report comes from the returned value, because the marker it describes has already been
  // overwritten by now.
  EXPECT_EQ(app::run_marker::report_json(app::run_marker::report_for(previous)).dump(), c.report);
  // Holds for corrupt and absent markers too: whatever was found, the new run ends up with a
  // well-formed marker of its own.
  EXPECT_EQ(read_text(dir.path() / "run-marker.json"), marker(c.current_version, 2'000'000));
  EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, BeginRun, testing::ValuesIn(marker_cases()),
                         [](const auto& info) { return info.param.name; });

// Both parent folders are missing at first, so begin_run has to create them before it can write.
TEST(RunMarker, WritesIntoAMissingDirectoryBesideALeftoverTemporary) {
  test_support::TempDir dir;
  const auto data_dir = dir.path() / "a" / "b";
  EXPECT_EQ(app::run_marker::begin_run(data_dir, "0.1.0", 7, 0).kind, PreviousRunKind::NotDetected);
  EXPECT_EQ(read_text(data_dir / "run-marker.json"), marker("0.1.0", 7));
  EXPECT_EQ(temporaries(data_dir), std::vector<std::string>{});
  // A temporary file left by a crashed write is never taken for the marker.
  write_text(data_dir / "run-marker.json.1-0.tmp", "half a marker from a failed write");
  // No end_run came in between, so this start finds the marker written with start 7 and reports
  // it, whatever the half-written file beside it holds.
  EXPECT_EQ(app::run_marker::begin_run(data_dir, "0.1.0", 8, 0).kind, PreviousRunKind::Unclean);
  EXPECT_EQ(read_text(data_dir / "run-marker.json"), marker("0.1.0", 8));
  // The stray file stays: begin_run cleans up after its own write but does not sweep up
  // temporaries of other runs.
  EXPECT_EQ(temporaries(data_dir), std::vector<std::string>{"run-marker.json.1-0.tmp"});
}

TEST(RunMarker, UnreadableMarkerIsNotDetectedAndTheFailedWriteLeavesNoTemporary) {
  test_support::TempDir dir;
  fs::create_directories(dir.path() / "run-marker.json");  // a folder cannot be read as a marker
  // begin_run returns a classification and no error, so a marker that can be neither read nor
  // replaced must still let the start go on.
  EXPECT_EQ(app::run_marker::begin_run(dir.path(), "0.1.0", 7, 0).kind, PreviousRunKind::NotDetected);
  // The folder in the marker's place must survive the failed write.
  EXPECT_TRUE(fs::is_directory(dir.path() / "run-marker.json"));
  EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
}

// The second end_run has nothing to remove and must pass quietly, since an exit path may run after
// the marker is already gone.
TEST(RunMarker, EndRunRemovesTheMarkerAndToleratesItsAbsence) {
  test_support::TempDir dir;
  (void)app::run_marker::begin_run(dir.path(), "0.1.0", 7, 0);
  app::run_marker::end_run(dir.path());
  EXPECT_FALSE(fs::exists(dir.path() / "run-marker.json"));
  app::run_marker::end_run(dir.path());
  // The next start after a clean exit finds nothing.
  EXPECT_EQ(app::run_marker::begin_run(dir.path(), "0.1.0", 8, 0).kind, PreviousRunKind::NotDetected);
}

TEST(RunMarker, SafeVersion) {
  // The last text has 32 characters, the longest accepted length; the refused list below has one
  // of 33.
  for (const char* ok : {"1.4.2-beta.3", "0", "12345678901234567890123456789012"})
    EXPECT_EQ(app::run_marker::safe_version(ok), std::optional<std::string>(ok)) << ok;
  // Letters are fine later on, as in "1.4.2-beta.3", but a leading "v" is refused. That is why the
  // SameUnsafeVersion case reports an unclean exit without its version.
  for (const char* bad : {"v1.4.2", "1.4 2", "1/4", "", "123456789012345678901234567890123", "1.4_2", "1.é"})
    EXPECT_EQ(app::run_marker::safe_version(bad), std::nullopt) << bad;
}

TEST(RunMarker, DescribesThePreviousRun) {
  using logging::Level;
  using Record = std::optional<std::pair<Level, std::string>>;
  // The OS name is passed in each time but shows up in the unclean text alone.
  const auto describe = [](PreviousRun run) { return app::run_marker::describe_previous_run(run, "Debian 12"); };
  // An empty record means there is nothing to log for a first start or a clean exit.
  EXPECT_EQ(describe({PreviousRunKind::NotDetected, std::nullopt}), Record());
  EXPECT_EQ(describe({PreviousRunKind::Unclean, "1.4.2"}),
            Record({Level::Warn, "previous run did not exit cleanly (v1.4.2); os Debian 12"}));
  // The "v" belongs to the sentence and not to the version, so a missing version reads "vunknown".
  EXPECT_EQ(describe({PreviousRunKind::Unclean, std::nullopt}),
            Record({Level::Warn, "previous run did not exit cleanly (vunknown); os Debian 12"}));
  EXPECT_EQ(describe({PreviousRunKind::DuringUpdate, "1.3.0"}),
            Record({Level::Info, "previous run ended during an update from v1.3.0"}));
  EXPECT_EQ(describe({PreviousRunKind::DuringUpdate, std::nullopt}),
            Record({Level::Info, "previous run ended during an update from vunknown"}));
  EXPECT_EQ(describe({PreviousRunKind::BeforeOsRestart, std::nullopt}),
            Record({Level::Info, "previous run ended before the last OS restart"}));
}

TEST(RunMarkerState, HandsTheReportOutOnceAcrossThreads) {
  // Starts out holding a report, so exactly one of the competing callers below must receive it.
  app::run_marker::RunMarkerState state("/data", app::run_marker::UncleanExitReport{"1.4.2"});
  std::atomic<int> handed_out{0};
  std::vector<std::thread> threads;
  // has_value() adds 1 for a thread that got the report and 0 for the others; the counter is
  // atomic because the threads add to it at the same time.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { handed_out += state.take_report().has_value(); });
  for (auto& t : threads) t.join();
  // Read after the joins, so the additions of the eight threads are complete.
  EXPECT_EQ(handed_out, 1);
  EXPECT_EQ(state.take_report(), std::nullopt);
}

}  // namespace
