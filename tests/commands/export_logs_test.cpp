// The log archive, read back with zipinfo and unzip.
#include "commands/export_logs.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "errors/command_error.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/shell_run.hpp"

namespace {

namespace fs = std::filesystem;
using commands::export_logs::export_logs_to;

std::string run(const std::string& command) { return test_support::run_shell(command).out; }

// Both folders exist before each test; the tests about missing folders name others instead.
// `archive` is the fixed name the export is expected to use.
class ExportLogs : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(logs);
    fs::create_directories(desktop);
  }
  void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  test_support::TempDir dir;
  fs::path logs = dir / "logs";
  fs::path desktop = dir / "Desktop";
  fs::path archive = desktop / "lumenfold-logs.zip";
};

TEST_F(ExportLogs, ArchivesTheRegularFilesOfTheFolderDatedNineteenEighty) {
  write(logs / "Lumenfold Photographer.log", "[2026-01-01][00:00:00][run_marker][INFO] line\n");
  // Long enough that reading it back tests more than a few bytes of compressed data.
  write(logs / "Lumenfold Photographer.1.log", std::string(200'000, 'x'));
  fs::create_directories(logs / "sub");
  write(logs / "sub" / "inner.log", "below the top level");
  // Its target is a regular file that is archived, but the link itself must be left out.
  fs::create_symlink(logs / "Lumenfold Photographer.log", logs / "link.log");
  // An export replaces the archive left by an earlier one.
  write(archive, "an older export");

  const auto path = export_logs_to(logs, desktop);
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(path.value(), archive.string());

  const auto listing = run("zipinfo -T " + archive.string() + " 2>&1");
  // Two of the four entries in the folder qualify; the subfolder and the link do not.
  EXPECT_NE(listing.find("2 files"), std::string::npos) << listing;
  // 1 January 1980 is the earliest date a ZIP entry's DOS timestamp can hold. The space before and
  // the line feed after pin down the complete name.
  EXPECT_NE(listing.find(" 19800101.000000 Lumenfold Photographer.log\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find(" 19800101.000000 Lumenfold Photographer.1.log\n"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("inner.log"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("link.log"), std::string::npos) << listing;
  EXPECT_EQ(run("unzip -p " + archive.string() + " 'Lumenfold Photographer.log'"),
            "[2026-01-01][00:00:00][run_marker][INFO] line\n");
  // The -t option makes unzip unpack the members and compare their checksums.
  EXPECT_EQ(run("unzip -tq " + archive.string()), "No errors detected in compressed data of " + archive.string() + ".\n");
}

TEST_F(ExportLogs, AnEmptyFolderGivesAnEmptyArchive) {
  const auto path = export_logs_to(logs, desktop);
  ASSERT_TRUE(path) << path.error().message();
  // A ZIP end record without a comment is 22 bytes long, and with no files nothing comes before
  // it.
  EXPECT_EQ(fs::file_size(archive), 22u) << "the end record alone";
  EXPECT_NE(run("zipinfo " + archive.string() + " 2>&1").find("Empty zipfile"), std::string::npos);
}

TEST_F(ExportLogs, FailuresNameTheirCause) {
  // Points HOME at the temporary folder, so the command error has a home path to shorten to
  // <HOME>.
  const test_support::ScopedEnv home("HOME", dir.path().string());
  const auto missing = export_logs_to(dir / "no-logs-yet", desktop);
  ASSERT_FALSE(missing);
  EXPECT_EQ(errors::to_command_error(missing.error()).message, "Directory not found: <HOME>/no-logs-yet");
  EXPECT_EQ(errors::to_command_error(missing.error()).code, errors::CommandErrorCode::FileSystem);
  EXPECT_EQ(export_logs_to(std::nullopt, desktop).error().message(), "Failed to resolve path: log dir");
  EXPECT_EQ(export_logs_to(logs, std::nullopt).error().message(), "Failed to resolve path: desktop dir");
  // The desktop folder is not created on demand; its absence surfaces as the system's own error
  // text.
  EXPECT_EQ(export_logs_to(logs, dir / "no-desktop").error().message(),
            "File I/O error: No such file or directory");
}

}  // namespace
