/*
 * Checks the read_editor_heartbeat command, which reads the heartbeat file in a given outbox root
 * and answers with five fixed fields, or with null. Refused roots, missing files and malformed
 * content resolve to null in these tests instead of being rejected. The fixture's write puts raw
 * bytes into a folder, and its read sends the command with that folder as outboxRoot and returns
 * the answer as text.
 */
#include "imaging/edit_bridge/editor_heartbeat.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lib/dispatch_probe.hpp"
#include "support/app_fixture.hpp"
#include "support/temp_dir.hpp"

namespace imaging::edit_bridge::editor_liveness {
namespace {

namespace fs = std::filesystem;

struct HeartbeatCase {
  std::string name;
  std::string file;
  std::string expected;  // the command's answer as JSON text
};

// Only ts is required; absent counters become 0 and an absent version null. Numbers must be
// written as integers, so 1.0 is refused although its value is whole. 9223372036854775807 is the
// largest signed 64-bit value and one more is refused, while 0 and negative values pass. A
// repeated key spoils the whole file, even a key that is otherwise ignored, and so does a byte
// that is not valid UTF-8.
const std::vector<HeartbeatCase> k_heartbeat_cases = {
    {"OnlyTs", R"({"ts":1765900000})",
     R"({"ts":1765900000,"generation":0,"ticks":0,"imports":0,"pluginVersion":null})"},
    {"AllKeysAnyOrderExtrasDropped",
     R"( {"pluginVersion":"1.4.0","imports":3,"extra":{"a":[1,2]},"ticks":-7,"generation":2,"ts":0} )",
     R"({"ts":0,"generation":2,"ticks":-7,"imports":3,"pluginVersion":"1.4.0"})"},
    {"NullVersion", R"({"ts":5,"pluginVersion":null})",
     R"({"ts":5,"generation":0,"ticks":0,"imports":0,"pluginVersion":null})"},
    {"SignedRangeEnds", R"({"ts":9223372036854775807,"ticks":-9223372036854775808})",
     R"({"ts":9223372036854775807,"generation":0,"ticks":-9223372036854775808,"imports":0,"pluginVersion":null})"},
    {"NoTs", R"({"generation":1})", "null"},
    {"TsString", R"({"ts":"1765900000"})", "null"},
    {"TsFraction", R"({"ts":1765900000.5})", "null"},
    {"TsWrittenAsFloat", R"({"ts":1.0})", "null"},
    {"TsBeyondSignedRange", R"({"ts":9223372036854775808})", "null"},
    {"CounterNotInteger", R"({"ts":1,"imports":true})", "null"},
    {"VersionNumber", R"({"ts":1,"pluginVersion":14})", "null"},
    {"DuplicateKey", R"({"ts":1,"ts":2})", "null"},
    {"DuplicateIgnoredKey", R"({"ts":1,"x":1,"x":2})", "null"},
    {"TextAfterObject", R"({"ts":1} {"ts":2})", "null"},
    {"Truncated", R"({"ts":17659)", "null"},
    {"NotAnObject", R"([1765900000])", "null"},
    {"Empty", "", "null"},
    {"NotUtf8", "{\"ts\":1,\"pluginVersion\":\"\xff\"}", "null"},
};

class Heartbeat : public testing::Test {
 protected:
  fs::path data() const { return dir_.path() / "data"; }
  fs::path outbox() const { return data() / "edit-bridge" / "outbox"; }

  // Creates the folder if needed, so tests can write to roots that the command itself would
  // refuse.
  void write(const fs::path& folder, const std::string& bytes) const {
    fs::create_directories(folder);
    std::ofstream(folder / k_heartbeat_file, std::ios::binary) << bytes;
  }
  // The arguments are built as a JSON value, so that the path is escaped correctly whatever it
  // holds.
  std::string read(const fs::path& root) const {
    const auto app = test_support::app_at(data());
    return test_support::describe(test_support::call_command(
        app, "read_editor_heartbeat", nlohmann::json{{"outboxRoot", root.string()}}.dump()));
  }

  test_support::TempDir dir_;
};

class HeartbeatFile : public Heartbeat, public testing::WithParamInterface<HeartbeatCase> {};

TEST_P(HeartbeatFile, IsReturnedAsWrittenOrAsNull) {
  write(outbox(), GetParam().file);
  EXPECT_EQ(read(outbox()), "resolved " + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeartbeatFile, testing::ValuesIn(k_heartbeat_cases),
                         [](const auto& info) { return info.param.name; });

TEST_F(Heartbeat, RootsOutsideTheAllowedOnesAndMissingFilesGiveNull) {
  const auto outside = dir_.path() / "elsewhere";
  // This heartbeat is valid, so the null below can only come from the check of the root.
  write(outside, R"({"ts":1})");
  EXPECT_EQ(read(outside), "resolved null");
  EXPECT_EQ(read(fs::path("relative/outbox")), "resolved null");
  // The default root is created by the check; the file is still missing.
  EXPECT_EQ(read(outbox()), "resolved null");
  // The link below is made inside this folder and needs it to exist.
  EXPECT_TRUE(fs::is_directory(outbox()));

  // A link inside the allowed root that leads out of it is refused too.
  fs::create_symlink(outside, outbox() / "escape");
  // The link's target still holds the valid heartbeat, so null here means refused and not missing.
  EXPECT_EQ(read(outbox() / "escape"), "resolved null");
}

TEST_F(Heartbeat, ALinkedRootIsReadAtItsTarget) {
  // Target and link both lie in the allowed root. Writing the target first also creates the
  // outbox, which the link needs.
  const auto target = outbox() / "lightroom-side";
  write(target, R"({"ts":42,"imports":1})");
  const auto link = outbox() / "via-link";
  fs::create_symlink(target, link);
  EXPECT_EQ(read(link), R"(resolved {"ts":42,"generation":0,"ticks":0,"imports":1,"pluginVersion":null})");
}

TEST_F(Heartbeat, AFileLargerThanAHeartbeatCanBeIsNotRead) {
  // The text is valid JSON with a good ts, and an extra key such as pad is normally dropped. Only
  // the size, more than 71,680 bytes, can make the answer null.
  write(outbox(), R"({"ts":1,"pad":")" + std::string(70 * 1024, 'x') + "\"}");
  EXPECT_EQ(read(outbox()), "resolved null");
}

}  // namespace
}  // namespace imaging::edit_bridge::editor_liveness
