/*
 * Tests the staging folder default and the listing of an engagement's photos, partly through
 * direct calls and partly through the command interface. Each test works in its own temporary data
 * folder, and the command helper builds a new application on it per call, so what carries over
 * between calls is what lies on disk.
 */
#include "imaging/ingest/commands.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "lib/dispatch_probe.hpp"
#include "support/app_fixture.hpp"
#include "support/manifest_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using imaging::ingest::default_staging_root_at;

// The command as the interface calls it, in an application whose data folder
// is `data_dir`: "resolved <json>" or "rejected <json>".
std::string call(const fs::path& data_dir, const std::string& command, const nlohmann::json& args) {
  return test_support::describe(test_support::call_command(test_support::app_at(data_dir), command, args.dump()));
}

std::string list_session_photos(const fs::path& data_dir, const std::string& engagement_id) {
  return call(data_dir, "list_session_photos", {{"engagementId", engagement_id}});
}

TEST(DefaultStagingRoot, CreatesTheFolderOnceAndAnswersTheSameText) {
  test_support::TempDir dir;
  const auto first = default_staging_root_at(dir.path() / "data");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (dir.path() / "data" / "staging").string());
  EXPECT_TRUE(fs::is_directory(dir.path() / "data" / "staging"));
  // The folder exists by now, and that must not count as an error.
  EXPECT_EQ(default_staging_root_at(dir.path() / "data").value(), *first);
  EXPECT_EQ(call(dir.path() / "data", "get_default_staging_root", nlohmann::json::object()),
            "resolved " + nlohmann::json(*first).dump());
}

TEST(DefaultStagingRoot, AFolderThatCannotBeCreatedIsAFileSystemError) {
  test_support::TempDir dir;
  // Nothing can be created below a regular file, so making the staging folder fails whatever
  // rights the test runs with.
  std::ofstream(dir.path() / "file") << "x";  // a file where a folder must go
  const auto r = default_staging_root_at(dir.path() / "file");
  ASSERT_FALSE(r);
  EXPECT_EQ(errors::code_json_text(r.error().code), "file_system");
}

TEST(ListSessionPhotos, AnEngagementWithoutManifestIsEmptyAndCreatesNothing) {
  test_support::TempDir dir;
  EXPECT_EQ(list_session_photos(dir.path(), "never-imported"), "resolved []");
  // Listing is a read: asking about an unknown engagement must not leave a folder behind.
  EXPECT_FALSE(fs::exists(dir.path() / "sessions"));
}

TEST(ListSessionPhotos, ABadIdIsRefusedBeforeTheFileSystem) {
  test_support::TempDir dir;
  // The data folder does not exist either, yet the answer is about the id and not an empty list,
  // so the id is checked first.
  EXPECT_EQ(list_session_photos(dir.path() / "missing", "../x"),
            R"(rejected {"code":"engagement_not_found","message":"invalid engagement id: not a single path segment"})");
}

TEST(ListSessionPhotos, RowsComeInCaptureOrderNotImportOrder) {
  test_support::TempDir dir;
  const auto manifest = dir.path() / "sessions" / "e1" / "manifest.sqlite";
  fs::create_directories(manifest.parent_path());
  {
    // The inner block closes this manifest before the command opens it again from disk.
    auto opened = cache::manifest::Manifest::open(manifest);
    ASSERT_TRUE(opened);
    // The later photo goes in first, so a list in import order would fail the test.
    for (const auto& [id, time] : {std::pair{"late", "2024-05-01T12:00:00Z"}, {"early", "2024-05-01T08:00:00Z"}}) {
      cache::manifest::NewPhotoRow row;
      row.id = id;
      row.engagement_id = "e1";
      row.staging_path = std::string("/s/") + id;
      row.capture_time = time;
      row.exif_json = "{}";
      ASSERT_TRUE(cache::manifest::photos::insert_photo(*opened, row));
    }
  }
  const auto json = list_session_photos(dir.path(), "e1");
  ASSERT_TRUE(json.starts_with("resolved [")) << json;
  // find returns npos, the largest value, for missing text; without this check a list lacking
  // "late" would still pass the comparison below.
  ASSERT_NE(json.find(R"("id":"late")"), std::string::npos) << json;
  EXPECT_LT(json.find(R"("id":"early")"), json.find(R"("id":"late")"));
}

}  // namespace
