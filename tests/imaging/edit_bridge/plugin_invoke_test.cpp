// The plug-in commands through the headless harness: the resource folder
// given with `--set resource_dir`, Lightroom's modules folder in the user's
// data folder ($XDG_DATA_HOME), and the file manager's double.
#include <gtest/gtest.h>

#include <string>

#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::shell_quoted;

// One script asks for the status, installs and reveals, so the first answer must be "missing" and
// the one after the install "current".
TEST(PluginThroughTheHarness, InstallsFromTheResourceFolderAndReveals) {
  const test_support::TempDir dir;
  const auto script = dir.path() / "script.txt";
  {
    // The script is closed at the end of this block, which flushes it to disk before the harness
    // opens it.
    std::FILE* out = std::fopen(script.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs("get_lightroom_plugin_status {}\nwait\ninstall_lightroom_plugin {}\nwait\n"
               "reveal_lightroom_plugin {}\n",
               out);
    std::fclose(out);
  }
  // XDG_DATA_HOME points into the temporary folder, so the install never reaches the real
  // Lightroom folder of whoever runs the test. Standard error is dropped, so run.out holds
  // standard output alone.
  const auto run = test_support::run_shell(
      "XDG_DATA_HOME=" + shell_quoted((dir.path() / "share").string()) + " " + shell_quoted(LF_INVOKE_PATH) +
      " --data-dir " + shell_quoted((dir.path() / "data").string()) + " --timeout 60 --set resource_dir=" +
      shell_quoted(LF_SOURCE_DIR) + " --script " + shell_quoted(script.string()) + " 2>/dev/null");
  ASSERT_EQ(run.status, 0) << run.out;
  const auto installed = dir.path() / "share" / "Adobe" / "Lightroom" / "Modules" / "lumenfold-edit-bridge.lrplugin";
  EXPECT_NE(run.out.find(R"("result":{"state":"missing","bundledVersion":")"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(R"("result":{"state":"current")"), std::string::npos) << run.out;
  // canonical() resolves links in the temporary path and throws if the folder does not exist, so
  // this line also needs the install to have happened.
  EXPECT_NE(run.out.find(R"({"opener":{"revealItem":")" + fs::canonical(installed).string() + "\"}}"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(fs::exists(installed / "Info.lua"));
}

}  // namespace
