// The editor-liveness commands through the headless harness, with the
// program's own process list and launcher: a fake "gtk-launch" first on the
// harness's PATH records what it was asked to start.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::shell_quoted;

TEST(LivenessThroughTheHarness, ReadsTheHeartbeatProbesAndLaunchesThroughTheDesktopLauncher) {
  const test_support::TempDir dir;
  const auto outbox = dir.path() / "data" / "edit-bridge" / "outbox";
  fs::create_directories(outbox);
  // The heartbeat leaves out a generation and an imports count, and the answer expected below
  // reports both as 0, so absent counters must not make the read fail.
  std::ofstream(outbox / ".lumenfold-heartbeat.json") << R"({"ts":1765900000,"ticks":12,"pluginVersion":"1.0.0"})";
  const auto bin = dir.path() / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "gtk-launch") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + shell_quoted((dir.path() / "asked").string()) +
                                           "\n";
  fs::permissions(bin / "gtk-launch", fs::perms::owner_all);
  std::ofstream(dir.path() / "script.txt") << "read_editor_heartbeat {\"outboxRoot\":\"" + outbox.string() +
                                                  "\"}\nwait\nis_lightroom_running {}\nwait\nlaunch_lightroom {}\n";

  const auto run = test_support::run_shell(
      "PATH=" + shell_quoted(bin.string()) + ":\"$PATH\" " + shell_quoted(LF_INVOKE_PATH) + " --data-dir " +
      shell_quoted((dir.path() / "data").string()) + " --timeout 60 --script " +
      shell_quoted((dir.path() / "script.txt").string()) + " 2>/dev/null");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(R"("result":{"ts":1765900000,"generation":0,"ticks":12,"imports":0,"pluginVersion":"1.0.0"})"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(R"("result":false)"), std::string::npos) << run.out;  // no editor runs here
  EXPECT_NE(run.out.find(R"("result":null)"), std::string::npos) << run.out;
  // One line in the record means one argument: a name split at its spaces would give three lines.
  std::ifstream asked(dir.path() / "asked");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(asked), {}), "Adobe Lightroom Classic\n");
}

}  // namespace
