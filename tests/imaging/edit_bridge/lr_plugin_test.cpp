/*
 * Compares a bundled plug-in folder with the copy in a user's modules folder, installs it there
 * and reveals it in a file manager. The fixture builds a 1.10.0 bundle in a temporary folder, and
 * each case arranges what is already installed before it calls in. Some calls go straight to the
 * functions that take both paths, others run the commands through an app handle whose resource and
 * data folders lead to the same places. Outcomes are flattened to one line of text, so a single
 * comparison covers the state, both versions or the error.
 */
#include "imaging/edit_bridge/lr_plugin.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lib/dispatch_probe.hpp"
#include "logging/log_capture.hpp"
#include "platform/opener.hpp"
#include "platform/user_folders.hpp"
#include "support/app_fixture.hpp"
#include "support/temp_dir.hpp"

namespace imaging::edit_bridge::lr_plugin {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders and replaces earlier content. The temporary stream closes at the
// end of the statement, so the bytes are on disk for the next call.
void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Cuts the version at its two dots, which must both be present. For "1.10.0" the dots are at 1 and
// 4, so the minor part is the two characters from index 2, "10", and the revision is "0".
std::string info_lua(const std::string& version) {
  const auto first = version.find('.');
  const auto second = version.find('.', first + 1);
  return "return {\n  LrPluginName = \"Bridge\",\n  VERSION = { major = " + version.substr(0, first) +
         ", minor = " + version.substr(first + 1, second - first - 1) + ", revision = " + version.substr(second + 1) +
         " },\n}\n";
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives "state bundled installed" on success and "code: message" on failure. The last word is
// "null" when no installed version could be read, which covers an absent copy as well as an
// unreadable one.
std::string describe(const base::Result<LightroomPluginStatus, errors::CommandError>& status) {
  if (!status) return std::string(errors::code_json_text(status.error().code)) + ": " + status.error().message;
  return std::string(state_json_text(status.value().state)) + " " + version_text(status.value().bundled) + " " +
         (status.value().installed ? version_text(*status.value().installed) : "null");
}

// Notes each request instead of starting a desktop program, and succeeds unless a refusal is set.
class RecordingOpener final : public platform::Opener {
 public:
  base::Result<void, std::string> open_path(const fs::path& path) override {
    calls.push_back("open " + path.string());
    return {};
  }
  base::Result<void, std::string> open_url(std::string_view url) override {
    calls.push_back("url " + std::string(url));
    return {};
  }
  base::Result<void, std::string> reveal_item(const fs::path& path) override {
    calls.push_back("reveal " + path.string());
    // The call is recorded before the refusal applies, so a refused reveal still appears in calls.
    // The two open methods ignore the refusal.
    if (refusal) return base::fail(*refusal);
    return {};
  }
  std::vector<std::string> calls;
  std::optional<std::string> refusal;
};

class LrPlugin : public testing::Test {
 protected:
  // Writes just the bundle. Nothing is created under modules(), so a case can tell whether the
  // code under test made that folder.
  LrPlugin() {
    write(resource() / "Info.lua", info_lua("1.10.0"));
    write(resource() / "lib" / "Bridge.lua", "return {}\n");
  }
  fs::path resources() const { return dir_ / "resources"; }
  fs::path resource() const { return resources() / "lr-plugin" / "lumenfold-edit-bridge"; }
  fs::path data_home() const { return dir_ / "home-data"; }
  fs::path modules() const { return data_home() / "Adobe" / "Lightroom" / "Modules"; }
  fs::path installed() const { return modules() / "lumenfold-edit-bridge.lrplugin"; }
  // The backup and staging folders sit beside the installed copy. Cases plant leftovers of an
  // interrupted install in them and expect both to be gone after the next one.
  fs::path backup() const { return modules() / ".lumenfold-edit-bridge.old"; }
  fs::path staging() const { return modules() / ".lumenfold-edit-bridge.staging"; }

  // Registers fixed user folders and the recording opener on the handle. The opener is shared with
  // the fixture, so a case can read its calls or set a refusal after the handle exists.
  lib::AppHandle app() {
    lib::AppConfig config;
    config.resource_dir = resources();
    auto handle = test_support::app_at(dir_ / "data", config);
    (void)handle.manage<platform::UserFolders>(
        std::make_shared<platform::FixedUserFolders>(std::nullopt, data_home()));
    (void)handle.manage<platform::Opener>(opener_);
    return handle;
  }

  test_support::TempDir dir_;
  std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
};

struct StateCase {
  std::string name;
  std::string installed_info;  // "<dir>" a folder without Info.lua, "<file>" a plain file, "<none>" nothing
  std::string expected;
};

// Versions compare as numbers: 1.9.9 is older than 1.10.0, although it sorts after it as text. A
// plain file counts as missing, while a folder without a readable version counts as outdated. The
// NotUtf8 entry holds a complete version table, so the stray byte alone makes it unreadable.
const std::vector<StateCase> k_state_cases = {
    {"Absent", "<none>", "missing 1.10.0 null"},
    {"PlainFile", "<file>", "missing 1.10.0 null"},
    {"NoInfoLua", "<dir>", "outdated 1.10.0 null"},
    {"NoVersionTable", "return {}", "outdated 1.10.0 null"},
    {"NotUtf8", "VERSION = { major = 1, minor = 10, revision = 0 } \xff", "outdated 1.10.0 null"},
    {"Older", info_lua("1.9.9"), "outdated 1.10.0 1.9.9"},
    {"Same", info_lua("1.10.0"), "current 1.10.0 1.10.0"},
    {"Newer", info_lua("1.10.1"), "newer 1.10.0 1.10.1"},
    {"NewerMajor", info_lua("2.0.0"), "newer 1.10.0 2.0.0"},
};

class LrPluginState : public LrPlugin, public testing::WithParamInterface<StateCase> {};

TEST_P(LrPluginState, ComparesTheInstalledCopy) {
  const auto& info = GetParam().installed_info;
  if (info == "<file>")
    write(installed(), "not a folder");
  else if (info == "<dir>")
    fs::create_directories(installed());
  else if (info != "<none>")
    write(installed() / "Info.lua", info);
  EXPECT_EQ(describe(plugin_status_at(resource(), modules())), GetParam().expected);
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, LrPluginState, testing::ValuesIn(k_state_cases),
                         [](const auto& info) { return info.param.name; });

TEST_F(LrPlugin, StatusFollowsASymlinkedInstall) {
  write(dir_ / "elsewhere" / "Info.lua", info_lua("1.10.0"));
  fs::create_directories(modules());
  fs::create_directory_symlink(dir_ / "elsewhere", installed());
  EXPECT_EQ(describe(plugin_status_at(resource(), modules())), "current 1.10.0 1.10.0");
}

// Covers a bundle that is absent, one with an incomplete version table and one with invalid UTF-8.
TEST_F(LrPlugin, BundledCopyProblemsAreReported) {
  EXPECT_EQ(describe(plugin_status_at(dir_ / "no-such", modules())),
            "runtime_component_missing: lightroom plugin: bundled plugin is unreadable (NotFound)");
  write(resource() / "Info.lua", "return { VERSION = { major = 1 } }");
  EXPECT_EQ(describe(plugin_status_at(resource(), modules())),
            "runtime_component_missing: lightroom plugin: bundled plugin has no parseable version");
  write(resource() / "Info.lua", "VERSION = { major = 1, minor = 0, revision = 0 } \xc0");
  EXPECT_EQ(describe(install_plugin_at(resource(), modules())),
            "runtime_component_missing: lightroom plugin: bundled plugin is unreadable (InvalidData)");
  // The install has to check the bundle before it touches the destination, so a bad bundle leaves
  // no empty modules folder behind.
  EXPECT_FALSE(fs::exists(modules()));
}

TEST_F(LrPlugin, MissingFoldersAreReported) {
  lib::AppConfig config;
  // This handle has no user folders either, yet the error names the resource folder, so that check
  // comes first. The second handle has resources and gets as far as the data folder.
  config.resource_dir.clear();
  auto handle = test_support::app_at(dir_ / "data", config);
  EXPECT_EQ(describe(plugin_status(handle)),
            "runtime_component_missing: lightroom plugin: bundled plugin resource folder is unavailable");
  auto without_home = test_support::app_at(dir_ / "data", [&] {
    lib::AppConfig c;
    c.resource_dir = resources();
    return c;
  }());
  EXPECT_EQ(describe(plugin_status(without_home)), "file_system: lightroom plugin: data folder is unavailable");
}

TEST_F(LrPlugin, InstallReplacesANewerCopyAndLeavesNoLeftovers) {
  // A newer version is no reason to refuse: 3.0.0 is replaced by 1.10.0.
  write(installed() / "Info.lua", info_lua("3.0.0"));
  write(installed() / "old-only.lua", "-- from the newer copy");
  write(staging() / "stale.lua", "-- an interrupted staging");
  EXPECT_EQ(describe(install_plugin_at(resource(), modules())), "current 1.10.0 1.10.0");
  EXPECT_EQ(read(installed() / "Info.lua"), read(resource() / "Info.lua"));
  EXPECT_EQ(read(installed() / "lib" / "Bridge.lua"), "return {}\n");
  // A file that exists just in the old copy must vanish, which shows that the folder is replaced
  // and not merged into.
  EXPECT_FALSE(fs::exists(installed() / "old-only.lua"));
  EXPECT_FALSE(fs::exists(staging()));
  EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(LrPlugin, InstallRestoresAnInterruptedSwapFirst) {
  // Interrupted after moving the old copy aside: only the backup is left.
  write(backup() / "Info.lua", info_lua("1.0.0"));
  EXPECT_EQ(describe(install_plugin_at(resource(), modules())), "current 1.10.0 1.10.0");
  EXPECT_FALSE(fs::exists(backup()));
  EXPECT_EQ(read(installed() / "Info.lua"), read(resource() / "Info.lua"));
}

TEST_F(LrPlugin, InstallSkipsSymlinksAndKeepsPermissions) {
  // The link's target lies outside the bundle, so following the link would bring a foreign file
  // into the install.
  write(dir_ / "outside.lua", "-- not ours");
  fs::create_symlink(dir_ / "outside.lua", resource() / "link.lua");
  ::chmod((resource() / "lib" / "Bridge.lua").c_str(), 0750);
  EXPECT_EQ(describe(install_plugin_at(resource(), modules())), "current 1.10.0 1.10.0");
  // symlink_status looks at the entry itself. A plain exists follows links and would overlook a
  // copied link whose target is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(installed() / "link.lua")));
  struct stat info {};
  ASSERT_EQ(::stat((installed() / "lib" / "Bridge.lua").c_str(), &info), 0);
  // The mask drops the file type bits. 0750 has execute bits that a newly written file would not
  // get by default, so the mode must come from the source.
  EXPECT_EQ(info.st_mode & 0777, 0750u);
}

TEST_F(LrPlugin, InstallReplacesASymlinkedEntryNotItsTarget) {
  write(dir_ / "elsewhere" / "Info.lua", info_lua("0.1.0"));
  fs::create_directories(modules());
  fs::create_directory_symlink(dir_ / "elsewhere", installed());
  EXPECT_EQ(describe(install_plugin_at(resource(), modules())), "current 1.10.0 1.10.0");
  EXPECT_FALSE(fs::is_symlink(installed()));
  // The old 0.1.0 copy behind the link stays intact: replacing the entry must neither write
  // through the link nor delete what it points to.
  EXPECT_EQ(read(dir_ / "elsewhere" / "Info.lua"), info_lua("0.1.0"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(backup())));
}

TEST_F(LrPlugin, InstallFailureNamesTheStepAndKind) {
  // A plain file in the middle of the path makes creating the folders fail whatever rights the
  // user has, which a permission change would not do for root.
  write(data_home() / "Adobe", "a file where a folder belongs");
  EXPECT_EQ(describe(install_plugin_at(resource(), modules())),
            "file_system: lightroom plugin: create modules folder: NotADirectory");
}

TEST_F(LrPlugin, InstallCommandAnswersTheStatusAndLogsIt) {
  lf_test::LogCapture capture;
  const auto handle = app();
  EXPECT_EQ(test_support::describe(test_support::call_command(handle, "install_lightroom_plugin", "{}")),
            R"(resolved {"state":"current","bundledVersion":"1.10.0","installedVersion":"1.10.0"})");
  EXPECT_EQ(test_support::describe(test_support::call_command(handle, "get_lightroom_plugin_status", "{}")),
            R"(resolved {"state":"current","bundledVersion":"1.10.0","installedVersion":"1.10.0"})");
  // Capturing starts before the command and stops before the lines are read. They are matched by
  // their ending, as other text comes before it, and "previous" shows the state found before the
  // install.
  capture.stop();
  bool logged = false;
  for (const auto& line : capture.file_lines())
    logged |= line.ends_with("[imaging::edit_bridge][INFO] lightroom plugin install ok previous=Some(Missing) "
                             "version=1.10.0");
  EXPECT_TRUE(logged);
}

TEST_F(LrPlugin, RevealShowsTheModulesFolderWhenNothingIsInstalled) {
  const auto handle = app();
  EXPECT_EQ(test_support::describe(test_support::call_command(handle, "reveal_lightroom_plugin", "{}")),
            "resolved null");
  // With nothing installed there is no plug-in to show, so the command creates the modules folder
  // and reveals that.
  EXPECT_TRUE(fs::is_directory(modules()));
  ASSERT_TRUE(install_plugin_at(resource(), modules()));
  EXPECT_EQ(test_support::describe(test_support::call_command(handle, "reveal_lightroom_plugin", "{}")),
            "resolved null");
  // The opener receives resolved paths, so the expected ones are made canonical too; the temporary
  // folder may itself be reached through a link.
  EXPECT_EQ(opener_->calls, (std::vector<std::string>{"reveal " + fs::canonical(modules()).string(),
                                                      "reveal " + fs::canonical(installed()).string()}));
  opener_->refusal = "no file manager";
  EXPECT_EQ(test_support::describe(test_support::call_command(handle, "reveal_lightroom_plugin", "{}")),
            R"(rejected {"code":"file_system","message":"no file manager"})");
}

}  // namespace
}  // namespace imaging::edit_bridge::lr_plugin
