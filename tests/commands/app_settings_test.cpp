// The settings file: its exact bytes after each change, lenient reading, and
// the staging-root override's checks.
#include "commands/app_settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "logging/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using commands::app_settings::get_staging_root_override_at;
using commands::app_settings::set_staging_root_override_at;
using lf_test::read_file;

// Binary mode keeps line endings untouched, since the tests compare exact bytes. The parent folder
// must already exist, because the stream does not create it.
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Gives each test its own temporary folder. The data folder is only named here, not created, so a
// test can start without it. The order of the fields matters: each path is built from one declared
// before it.
class StagingRootOverride : public testing::Test {
 protected:
  test_support::TempDir dir;
  fs::path data = dir / "data";
  fs::path file = data / "app-settings.json";
  fs::path staging = data / "staging";
};

TEST_F(StagingRootOverride, WritesSortedPrettyJsonWithoutAFinalNewlineAndKeepsUnknownKeys) {
  // No folder and no file exist yet, which reads as no override.
  EXPECT_EQ(get_staging_root_override_at(data), std::nullopt);
  ASSERT_TRUE(set_staging_root_override_at(data, staging.string() + "/"));  // creates the folders
  EXPECT_EQ(read_file(file), "{\n  \"staging.root.override\": \"" + staging.string() + "/\"\n}");

  // Starts from compact, unsorted text with a number as the override, so the next write has to
  // sort, indent, replace the bad value and keep the unknown keys.
  write(file, R"({"z":{"b":[1,{"y":2,"x":[]}],"a":{}},"staging.root.override":5,"m":"é"})");
  EXPECT_EQ(get_staging_root_override_at(data), std::nullopt) << "a number is not a path";
  ASSERT_TRUE(set_staging_root_override_at(data, staging.string()));
  // Keys are sorted at every depth, so "a" comes before "b" and "x" before "y". Array elements
  // keep their order, and empty containers stay on one line.
  EXPECT_EQ(read_file(file), "{\n"
                             "  \"m\": \"é\",\n"
                             "  \"staging.root.override\": \"" + staging.string() + "\",\n"
                             "  \"z\": {\n"
                             "    \"a\": {},\n"
                             "    \"b\": [\n"
                             "      1,\n"
                             "      {\n"
                             "        \"x\": [],\n"
                             "        \"y\": 2\n"
                             "      }\n"
                             "    ]\n"
                             "  }\n"
                             "}");
  EXPECT_EQ(get_staging_root_override_at(data), staging.string());

  // Clearing removes only the override key; "m" and "z" stay as they were.
  ASSERT_TRUE(set_staging_root_override_at(data, std::nullopt));
  EXPECT_EQ(read_file(file), "{\n  \"m\": \"é\",\n  \"z\": {\n    \"a\": {},\n    \"b\": [\n      1,\n      {\n"
                             "        \"x\": [],\n        \"y\": 2\n      }\n    ]\n  }\n}");
  // Without this check the loop below would pass on an empty folder without testing anything.
  EXPECT_TRUE(fs::directory_iterator(data) != fs::directory_iterator()) << "no temporary file is left";
  for (const auto& entry : fs::directory_iterator(data))
    EXPECT_TRUE(entry.path().filename() == "app-settings.json" || entry.path().filename() == "staging") << entry.path();
}

TEST_F(StagingRootOverride, ClearingWithNothingSetStillWritesAnEmptyObject) {
  // The data folder does not exist at this point, so clearing also has to create it.
  ASSERT_TRUE(set_staging_root_override_at(data, std::nullopt));
  EXPECT_EQ(read_file(file), "{}");
}

TEST_F(StagingRootOverride, StoresTheTextAsSentThroughASymbolicLink) {
  fs::create_directories(staging / "real");
  // The link lies outside the data folder but leads into staging. It is accepted, while its parent
  // folder is refused in the next test, so the resolved target decides and not the spelling.
  fs::create_directory_symlink(staging / "real", dir / "link");
  const auto sent = (dir / "link").string() + "/";
  ASSERT_TRUE(set_staging_root_override_at(data, sent));
  // The link and its trailing slash come back; the resolved path is used for the check only.
  EXPECT_EQ(get_staging_root_override_at(data), sent);
}

TEST_F(StagingRootOverride, RefusedPathsLeaveTheFileByteIdentical) {
  fs::create_directories(data);
  // Compact on purpose: any rewrite would indent the text, so even a save that kept the same
  // values would show up as a change.
  const std::string before = R"({"staging.root.override":"kept","other":[1]})";
  write(file, before);
  // Each pair is a path and its exact refusal. The last two differ in that "elsewhere" does not
  // exist and fails to resolve, while the temporary folder exists but lies above the data folder.
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"relative/path", "Path must be absolute"},
      {"", "Cannot resolve path"},
      {"//server/share", "Network and device paths are not allowed"},
      {(dir / "elsewhere").string(), "Cannot resolve path"},
      {dir.path().string(), "Path is not under an allowed root"},
  };
  for (const auto& [path, message] : refusals) {
    const auto refused = set_staging_root_override_at(data, path);
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error().code, errors::CommandErrorCode::PathNotAllowed) << path;
    EXPECT_EQ(refused.error().message, message) << path;
    EXPECT_EQ(read_file(file), before) << path;
  }
}

TEST_F(StagingRootOverride, UnreadableFilesReadAsEmptyWithAWarningAndAreReplacedWhole) {
  fs::create_directories(data);
  // Three ways to be unreadable: valid JSON that is not an object, text that is not JSON, and an
  // empty file.
  for (const std::string text : {"[\"staging.root.override\"]", "not json {", ""}) {
    // Written again on each round, because the save at the end of the previous round left a valid
    // file.
    write(file, text);
    {
      // The capture ends before the save below, so the single expected event belongs to the read
      // alone.
      lf_test::LogCapture log;
      EXPECT_EQ(get_staging_root_override_at(data), std::nullopt) << text;
      log.stop();
      const auto events = log.events();
      ASSERT_EQ(events.size(), 1u) << text;
      EXPECT_TRUE(events[0].message.ends_with("[commands::app_settings][WARN] ignoring unreadable settings file"))
          << events[0].message;
    }
    ASSERT_TRUE(set_staging_root_override_at(data, staging.string()));
    // Nothing of the unreadable text is carried over; the new file holds just the override.
    EXPECT_EQ(read_file(file), "{\n  \"staging.root.override\": \"" + staging.string() + "\"\n}");
  }
}

TEST_F(StagingRootOverride, AFailedWriteIsCannotSaveSettingsAndLeavesNoTemporary) {
  // A folder with content where the file belongs: the final rename fails,
  // even for a user the permissions would not stop.
  fs::create_directories(file / "in-the-way");
  // Clearing is used because it involves no path check, so the failure can only come from saving.
  const auto refused = set_staging_root_override_at(data, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, errors::CommandErrorCode::FileSystem);
  EXPECT_EQ(refused.error().message, "Cannot save settings");
  // The folder in the way must survive with its content.
  EXPECT_TRUE(fs::exists(file / "in-the-way"));
  // The blocking folder is the only entry allowed, so a leftover temporary file would fail the
  // comparison.
  for (const auto& entry : fs::directory_iterator(data)) EXPECT_EQ(entry.path(), file);
}

}  // namespace
