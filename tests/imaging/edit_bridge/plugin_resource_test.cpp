// The plug-in the program ships: its Lua parses, its version reads, and its
// file contract module writes what the application reads.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "base/strict_json.hpp"
#include "imaging/edit_bridge/lr_plugin.hpp"
#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"

namespace imaging::edit_bridge {
namespace {

namespace fs = std::filesystem;
using test_support::run_shell;
using test_support::shell_quoted;

// Built from the checkout's path, so the tests read the plug-in's sources and not an installed
// copy.
const fs::path k_plugin = fs::path(LF_SOURCE_DIR) / "lr-plugin" / "lumenfold-edit-bridge";

// Binary mode keeps each byte as stored, which the exact comparisons below need. A file that
// cannot be opened reads as an empty string.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `chunk` with the plug-in's modules on the Lua path; its standard
// output, or "exit N" when it failed.
std::string lua(const std::string& chunk) {
  // Lua puts the module name in place of the question mark, so require 'BridgeCore' opens
  // BridgeCore.lua in this folder.
  const std::string path = (k_plugin / "?.lua").string();
  // Lua runs the two -e chunks in order in one state, so the path is set before the test's chunk
  // calls require. Standard error is merged in so that a Lua error message reaches the result.
  const auto run = run_shell("lua5.4 -e " + shell_quoted("package.path = '" + path + "'") + " -e " +
                             shell_quoted(chunk) + " 2>&1");
  return run.status == 0 ? run.out : "exit " + std::to_string(run.status) + ": " + run.out;
}

// luac with -p only parses. Nothing is run, so the globals that Lightroom supplies are not needed
// here.
TEST(PluginResource, EveryLuaFileParses) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(k_plugin)) {
    if (entry.path().extension() != ".lua") continue;
    ++files;
    const auto run = run_shell("luac5.4 -p " + shell_quoted(entry.path().string()) + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
  }
  // Without this count the test would pass on a folder with no Lua files, since the loop body
  // would never run.
  EXPECT_GE(files, 2);  // Info.lua and at least the code it names
}

TEST(PluginResource, InstallsAndVerifiesFromTheCheckout) {
  const test_support::TempDir dir;
  const auto version = lr_plugin::bundled_version_at(k_plugin);
  ASSERT_TRUE(version);
  // Modules does not exist in the new temporary folder, so the install has to create it.
  const auto status = lr_plugin::install_plugin_at(k_plugin, dir.path() / "Modules");
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(status.value().state, lr_plugin::LightroomPluginState::Current);
  EXPECT_EQ(read(dir.path() / "Modules" / "lumenfold-edit-bridge.lrplugin" / "BridgeCore.lua"),
            read(k_plugin / "BridgeCore.lua"));
}

TEST(PluginResource, WritesTheHeartbeatInWholeSeconds) {
  const test_support::TempDir outbox;
  // Taken before Lua starts, so the heartbeat's time cannot be lower. The upper bound of 60
  // seconds leaves room for a slow machine, yet a time in milliseconds would be about a thousand
  // times too large and fail.
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  // Lua's assert turns a nil or false return into an error exit, which makes the result "exit 1:
  // ..." instead of the empty string expected here.
  ASSERT_EQ(lua("local B = require 'BridgeCore'\n"
                "assert(B.writeHeartbeat({outboxPath = '" + outbox.path().string() +
                "'}, {generation = 2, ticks = 7, imports = 3}, '1.0.0'))"),
            "");
  const auto heartbeat = base::parse_strict_json(read(outbox.path() / ".lumenfold-heartbeat.json"));
  ASSERT_TRUE(heartbeat) << heartbeat.error();
  const auto& record = heartbeat.value();
  ASSERT_TRUE(record["ts"].is_number_integer());
  EXPECT_GE(record["ts"].get<std::int64_t>(), before);
  EXPECT_LE(record["ts"].get<std::int64_t>(), before + 60);
  EXPECT_EQ(record["generation"], 2);
  EXPECT_EQ(record["ticks"], 7);
  EXPECT_EQ(record["imports"], 3);
  EXPECT_EQ(record["pluginVersion"], "1.0.0");
}

TEST(PluginResource, NamesEditsAndStatusFilesAsTheApplicationReadsThem) {
  // An edit is named after the photo with its extension replaced by .jpg; '0042' has none to
  // replace and simply gains one.
  EXPECT_EQ(lua("local B = require 'BridgeCore'\n"
                "io.write(B.editName('Class-4B__Ada-Ng__001.CR3'), ' ', B.editName('0042'), ' ',\n"
                "  tostring(B.isImportable('IMG.NEF')), ' ', tostring(B.isImportable('IMG.xmp')))"),
            "Class-4B__Ada-Ng__001.jpg 0042.jpg true false");
  const test_support::TempDir inbox;
  fs::create_directories(inbox.path() / "eng-1");
  // The stems go in as b, a and must come out as a, b: sorted output makes the file's bytes
  // independent of the order given.
  ASSERT_EQ(lua("local B = require 'BridgeCore'\n"
                "local config = {inboxPath = '" + inbox.path().string() + "'}\n"
                "assert(B.writeStatus(config, 'eng-1', {'b__002', 'a__001'}))"),
            "");
  EXPECT_EQ(read(inbox.path() / "eng-1" / ".lumenfold-status.json"),
            R"({"rejectedStems":["a__001","b__002"],"version":1})");
  // A Lua table does not tell an empty list from an empty object, so the empty case is checked by
  // itself: it must be written as [] and replace the earlier content.
  ASSERT_EQ(lua("local B = require 'BridgeCore'\n"
                "assert(B.writeStatus({inboxPath = '" + inbox.path().string() + "'}, 'eng-1', {}))"),
            "");
  EXPECT_EQ(read(inbox.path() / "eng-1" / ".lumenfold-status.json"), R"({"rejectedStems":[],"version":1})");
}

TEST(PluginResource, ReadsTheBridgeConfigurationTheApplicationWrites) {
  const test_support::TempDir dir;
  // The temporary stream closes at the end of this statement, so the file is complete before Lua
  // reads it.
  std::ofstream(dir.path() / "config.json") << R"({
  "engagements": {
    "eng-1": {
      "name": "Caf\u00e9 School \"A\""
    }
  },
  "inboxPath": "/in",
  "outboxPath": "/out",
  "version": 1
})";
  EXPECT_EQ(lua("local B = require 'BridgeCore'\n"
                "local c = assert(B.readConfig('" + (dir.path() / "config.json").string() + "'))\n"
                "io.write(c.outboxPath, '|', c.inboxPath, '|', c.engagements['eng-1'].name)"),
            "/out|/in|Caf\xC3\xA9 School \"A\"");
}

}  // namespace
}  // namespace imaging::edit_bridge
