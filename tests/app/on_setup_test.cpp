/*
 * Runs the application's setup on temporary data folders and checks what it leaves behind, mostly
 * through the same commands the interface would call. Each test prepares the folder or keychain
 * first, then calls on_setup and waits for it, since the checks rely on its work being finished.
 * The cases cover the unclean-exit report, a repeated setup, the calendar's account store and the
 * removal of old partial downloads. The last test calls the sweep function directly, to control
 * its cutoff time and read its count.
 */
#include "app/on_setup.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/run_marker.hpp"
#include "imaging/model_install/partial_download_sweep.hpp"
#include "integrations/google_calendar/state.hpp"
#include "platform/memory_keychain.hpp"
#include "lib/dispatch_probe.hpp"
#include "platform/linux/proc_info.hpp"
#include "support/app_fixture.hpp"
#include "support/file_text.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::write_text;
namespace fs = std::filesystem;
using test_support::call_command;
using test_support::describe;

std::uint64_t now_secs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Changes the modification time and leaves the access time alone through UTIME_OMIT. A failed
// assertion here returns from this helper but does not stop the test that called it.
void set_mtime(const fs::path& path, std::int64_t secs_since_epoch) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(secs_since_epoch), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

struct SetupCase {
  std::string name;
  // Without a value no marker file is written, which is how a clean exit looks to the next start.
  std::optional<std::string> marker;  // the previous run's marker
  std::string first_report;
};

// The version goes into the JSON unescaped, so it must not contain quotes or backslashes.
std::string marker_text(std::string_view version, std::uint64_t started) {
  return R"({"appVersion":")" + std::string(version) + R"(","startedAtSecs":)" + std::to_string(started) + "}";
}

// A report needs a marker of the same version whose start is not before the last boot. The old
// version and the start one second before boot each break one of these conditions and give null.
// An unreadable marker still counts as an unclean exit, but its report is an empty object because
// no version can be read from it.
std::vector<SetupCase> setup_cases() {
  const auto version = lib::package_version();
  return {
      {"CleanExit", std::nullopt, "resolved null"},
      {"Crash", marker_text(version, now_secs()),
       R"(resolved {"previousAppVersion":")" + std::string(version) + R"("})"},
      {"CorruptMarker", "{", "resolved {}"},
      {"DuringUpdate", marker_text("0.0.0-old", now_secs()), "resolved null"},
      {"BeforeOsRestart", marker_text(version, platform::linux::boot_time_secs() - 1), "resolved null"},
  };
}

class OnSetup : public testing::TestWithParam<SetupCase> {};

TEST_P(OnSetup, ReportsAnUncleanExitOnceThenNull) {
  test_support::TempDir dir;
  // In the CleanExit case nothing creates this folder beforehand, so setup has to make it along
  // with the marker and the models folder.
  const auto data_dir = dir.path() / "not-yet-created";
  if (GetParam().marker) write_text(data_dir / "run-marker.json", *GetParam().marker);
  const lib::AppHandle app = test_support::app_at(data_dir);

  app::on_setup(app).wait();
  EXPECT_TRUE(fs::exists(data_dir / "run-marker.json"));
  EXPECT_TRUE(fs::is_directory(data_dir / "models"));
  // Taking the report also clears it, so the second call gets null even after a crash.
  EXPECT_EQ(describe(call_command(app, "take_unclean_exit_report", "{}")), GetParam().first_report);
  EXPECT_EQ(describe(call_command(app, "take_unclean_exit_report", "{}")), "resolved null");
}

INSTANTIATE_TEST_SUITE_P(Cases, OnSetup, testing::ValuesIn(setup_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(OnSetupAgain, KeepsTheStateRegisteredFirst) {
  test_support::TempDir dir;
  const lib::AppHandle app = test_support::app_at(dir.path());
  app::on_setup(app).wait();
  const auto first = app.try_state<app::run_marker::RunMarkerState>();
  // The second pass finds this run's own marker, yet the registered state
  // and its (empty) report stay.
  app::on_setup(app).wait();
  // Compares identity, not content: a second setup that registered a new state would fail here
  // even if its report were equal.
  EXPECT_EQ(app.try_state<app::run_marker::RunMarkerState>(), first);
  // The marker left by the first pass has this version and a recent start, the same shape as the
  // Crash case, so a report here would mean that the second pass had replaced the state.
  EXPECT_EQ(describe(call_command(app, "take_unclean_exit_report", "{}")), "resolved null");
}

TEST(OnSetupAccounts, TheGoogleAccountStoreServesTheCalendarSettings) {
  test_support::TempDir dir;
  const lib::AppHandle app = test_support::app_at(dir.path());
  auto keychain = std::make_shared<platform::MemoryKeychain>();
  // The accounts are stored as an index of ids plus one entry per id under "google-calendar:", and
  // both must be in the keychain before setup.
  ASSERT_TRUE(keychain->set("google-calendar-accounts", R"(["acct-1"])"));
  ASSERT_TRUE(keychain->set("google-calendar:acct-1",
                            R"({"account_id":"acct-1","account_email":"a@example.com","refresh_token":null,"granted_scopes":[]})"));
  (void)app.manage<platform::Keychain>(keychain);
  // This setting can be read before setup and gives false.
  EXPECT_EQ(describe(call_command(app, "get_google_calendar_mirror_enabled", "{}")), "resolved false");
  app::on_setup(app).wait();
  ASSERT_NE(app.try_state<integrations::google_calendar::GoogleCalendarState>(), nullptr);
  EXPECT_EQ(describe(call_command(app, "set_google_calendar_mirror_target",
                                  R"({"target":{"accountId":"acct-1","calendarId":"c1"}})")),
            "resolved null");
  // acct-2 is not in the keychain, so the target is rejected; the read below then shows that the
  // failed call left the earlier target in place.
  EXPECT_EQ(describe(call_command(app, "set_google_calendar_mirror_target",
                                  R"({"target":{"accountId":"acct-2","calendarId":"c1"}})")),
            R"(rejected {"code":"calendar_not_connected","message":"Google Calendar account not connected"})");
  EXPECT_EQ(describe(call_command(app, "get_google_calendar_mirror_target", "{}")),
            R"(resolved {"accountId":"acct-1","calendarId":"c1"})");
}

TEST(PartialDownloadSweep, RemovesOnlyOldPartialFilesDirectlyInTheModelsFolder) {
  test_support::TempDir dir;
  const auto models = dir.path() / "models";
  // One hour before this process started, so age alone would make all of these files candidates
  // for removal.
  const auto old = static_cast<std::int64_t>(imaging::model_install::process_start_time().tv_sec) - 3600;
  // Apart from the first, each name misses one condition: the suffix is case-sensitive, c.onnx has
  // another extension, sub/d.partial lies a level deeper, and ".partial" has nothing before the
  // suffix.
  for (const char* name : {"a.onnx.partial", "b.onnx.PARTIAL", "c.onnx", "sub/d.partial", ".partial"}) {
    write_text(models / name, "bytes");
    set_mtime(models / name, old);
  }
  fs::create_directories(models / "e.partial");
  // The folder is aged too, so being a directory is the one thing that keeps it.
  set_mtime(models / "e.partial", old);
  // A download this process started meanwhile.
  write_text(models / "f.onnx.partial", "bytes");

  const lib::AppHandle app = test_support::app_at(dir.path());
  app::on_setup(app).wait();

  EXPECT_FALSE(fs::exists(models / "a.onnx.partial"));
  for (const char* kept : {"b.onnx.PARTIAL", "c.onnx", "sub/d.partial", ".partial", "e.partial", "f.onnx.partial"})
    EXPECT_TRUE(fs::exists(models / kept)) << kept;
}

TEST(PartialDownloadSweep, CountsWhatItDeletesAndSurvivesAMissingFolder) {
  test_support::TempDir dir;
  write_text(dir.path() / "x.partial", "1");
  write_text(dir.path() / "y.partial", "2");
  timespec later{};
  ::clock_gettime(CLOCK_REALTIME, &later);
  // The cutoff lies ten seconds ahead so that the two files just written count as old.
  later.tv_sec += 10;
  EXPECT_EQ(imaging::model_install::sweep_partial_files_in_dir(dir.path(), later), 2u);
  // A missing folder counts as nothing to delete, not as an error.
  EXPECT_EQ(imaging::model_install::sweep_partial_files_in_dir(dir.path() / "missing", later), 0u);
}

}  // namespace
