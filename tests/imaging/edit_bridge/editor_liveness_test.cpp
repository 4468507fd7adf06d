/*
 * Checks how the editor is recognised among running processes and how it is started. Apart from
 * the table of process names, the tests send the commands is_lightroom_running and
 * launch_lightroom through an app handle and compare the whole reply as one text, "resolved ..."
 * or "rejected ...". The process list reads a made-up proc tree and the launcher runs small shell
 * scripts, both in a temporary folder, so no editor is needed. A service must be registered on the
 * handle before the call that is to use it; calls made earlier show the reply without one.
 */
#include "imaging/edit_bridge/editor_liveness.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lib/dispatch_probe.hpp"
#include "platform/linux/desktop_launcher.hpp"
#include "platform/linux/proc_process_list.hpp"
#include "support/app_fixture.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace imaging::edit_bridge::editor_liveness {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& bytes, fs::perms perms = fs::perms::owner_read |
                                                                             fs::perms::owner_write) {
  fs::create_directories(file.parent_path());
  // The stream is a temporary, so the file is closed at the end of this statement. Linux refuses
  // to execute a script that is still open for writing.
  std::ofstream(file, std::ios::binary) << bytes;
  fs::permissions(file, perms);
}

constexpr auto k_executable = fs::perms::owner_all;

struct NameCase {
  std::string name;
  std::string process_name;
  bool lightroom;
};

// The match is a plain substring in any letter case: "AdobeLightroomCC" counts, the space in
// "Light room" breaks it, and bytes that are not UTF-8 around the word do not disturb it.
const std::vector<NameCase> k_names = {
    {"FullAppName", "Adobe Lightroom Classic", true},
    {"UpperCase", "LIGHTROOM", true},
    {"WindowsExecutable", "Lightroom.exe", true},
    {"InsideAWord", "AdobeLightroomCC", true},
    {"BadBytesAround", "\xff" "LightRoom\xfe", true},
    {"Spaced", "Light room", false},
    {"Other", "darktable", false},
    {"Empty", "", false},
};

class LightroomName : public testing::TestWithParam<NameCase> {};

TEST_P(LightroomName, ContainsLightroomInAnyLetterCase) {
  EXPECT_EQ(names_lightroom(GetParam().process_name), GetParam().lightroom);
}

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LightroomName, testing::ValuesIn(k_names),
                         [](const auto& info) { return info.param.name; });

class Liveness : public testing::Test {
 protected:
  lib::AppHandle app() const { return test_support::app_at(dir_.path() / "data"); }
  std::string call(const lib::AppHandle& handle, const std::string& command) const {
    return test_support::describe(test_support::call_command(handle, command, "{}"));
  }

  test_support::TempDir dir_;
};

TEST_F(Liveness, RunningWhenAListedProcessNamesLightroom) {
  const auto proc = dir_.path() / "proc";
  write(proc / "7/comm", "bash\n");
  const auto handle = app();
  EXPECT_EQ(call(handle, "is_lightroom_running"), "resolved false");  // no process list: nothing runs
  (void)handle.manage<platform::ProcessList>(std::make_shared<platform::linux::ProcProcessList>(proc));
  EXPECT_EQ(call(handle, "is_lightroom_running"), "resolved false");
  // The link's target need not exist, as only its text is used. The comm file still says bash, so
  // the answer turns true through the link alone, and the same process list object sees it because
  // it reads the tree anew.
  fs::create_symlink("/opt/Adobe/LIGHTROOM.EXE", proc / "7/exe");
  EXPECT_EQ(call(handle, "is_lightroom_running"), "resolved true");
}

struct LaunchCase {
  std::string name;
  std::string script;  // the fake launcher's shell script; "" for none on the path
  std::string expected;
};

// Left open after the message key: each case appends the quoted message and the closing brace.
const std::string k_launch_failed = R"(rejected {"code":"editor_launch_failed","message":)";
// The raw string has the delimiter x because its text contains a parenthesis followed by a quote,
// which would end a plain one.
const std::string k_not_found =
    k_launch_failed + R"x("Could not start Lightroom: No such file or directory (os error 2)"})x";

// The flooding script writes 1048576 bytes to each stream, far more than the 65536 a Linux pipe
// holds by default, so a launcher that waited for the exit without emptying its pipes would hang.
// Messages lose their surrounding white space, and the byte \377 becomes U+FFFD. A missing
// interpreter gives the same error as a missing file, since exec reports "No such file or
// directory" for both.
const std::vector<LaunchCase> k_launches = {
    {"Succeeds", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"\necho launched\n", "resolved null"},
    {"FloodsItsOutputThenSucceeds", "#!/bin/sh\nhead -c 1048576 /dev/zero\nhead -c 1048576 /dev/zero >&2\n",
     "resolved null"},
    {"RefusesWithMessage",
     "#!/bin/sh\nprintf '\\n  gtk-launch: no such application Adobe Lightroom Classic \\n' >&2\nexit 1\n",
     k_launch_failed + R"("Could not open Lightroom automatically: gtk-launch: no such application Adobe Lightroom Classic"})"},
    {"RefusesSilently", "#!/bin/sh\nexit 2\n", k_launch_failed + R"("Could not open Lightroom automatically: "})"},
    {"RefusesInBadBytes", "#!/bin/sh\nprintf 'bad \\377 name' >&2\nexit 1\n",
     k_launch_failed + "\"Could not open Lightroom automatically: bad \xef\xbf\xbd name\"}"},
    {"KilledBySignal", "#!/bin/sh\nkill -9 $$\n", k_launch_failed + R"("Could not open Lightroom automatically: "})"},
    {"Missing", "", k_not_found},
    {"InterpreterMissing", "#!/nonexistent/interpreter\n",
     k_not_found},
};

// WithParamInterface adds only the parameter; TestWithParam would bring in testing::Test a second
// time beside Liveness.
class Launch : public Liveness, public testing::WithParamInterface<LaunchCase> {};

TEST_P(Launch, RunsTheDesktopLauncherWithTheAppName) {
  const auto bin = dir_.path() / "bin";
  fs::create_directories(bin);
  // A same-named file that may not be run comes first on the path and is passed over.
  write(dir_.path() / "first/gtk-launch", "#!/bin/sh\nexit 0\n");
  // Without a script the path holds only the file that may not be run, and the launch reports that
  // nothing was found.
  if (!GetParam().script.empty()) write(bin / "gtk-launch", GetParam().script, k_executable);
  const auto handle = app();
  (void)handle.manage<platform::AppLauncher>(std::make_shared<platform::linux::DesktopLauncher>(
      "gtk-launch", (dir_.path() / "first").string() + ":" + bin.string()));
  EXPECT_EQ(call(handle, "launch_lightroom"), GetParam().expected);
  if (GetParam().name == "Succeeds") {
    std::ifstream args(bin / "args");
    // The script ends each argument with a bar, so one bar shows that the name arrived as a single
    // argument; split at its spaces it would read "Adobe|Lightroom|Classic|".
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(args), {}), "Adobe Lightroom Classic|");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Launch, testing::ValuesIn(k_launches),
                         [](const auto& info) { return info.param.name; });

TEST_F(Liveness, TheLauncherIsFoundOnThePathOfTheMomentAndNeededAtAll) {
  const auto handle = app();
  EXPECT_EQ(call(handle, "launch_lightroom"),
            k_launch_failed + R"("Could not start Lightroom: no application launcher is available"})");
  (void)handle.manage<platform::AppLauncher>(std::make_shared<platform::linux::DesktopLauncher>());
  // This script uses shell built-ins only, because PATH will hold nothing but its own folder.
  write(dir_.path() / "bin/gtk-launch", "#!/bin/sh\n[ \"$1\" = 'Adobe Lightroom Classic' ] || exit 3\n", k_executable);
  {
    // The launcher was registered before PATH changed, so finding the script shows that PATH is
    // read at the launch.
    const test_support::ScopedEnv path("PATH", (dir_.path() / "bin").string());
    EXPECT_EQ(call(handle, "launch_lightroom"), "resolved null");
  }
  const test_support::ScopedEnv path("PATH", (dir_.path() / "empty").string());
  EXPECT_EQ(call(handle, "launch_lightroom"),
            k_not_found);
}

}  // namespace
}  // namespace imaging::edit_bridge::editor_liveness
