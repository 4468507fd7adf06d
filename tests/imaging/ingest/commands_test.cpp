#include "imaging/ingest/commands.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "cache/manifest/photos.hpp"
#include "cache/manifest/manifest.hpp"
#include "imaging/ingest/session_photos.hpp"
#include "support/manifest_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using imaging::ingest::commands::default_staging_root_at;
using imaging::ingest::session_photos::list_session_photos_at;

TEST(DefaultStagingRoot, CreatesTheFolderOnceAndAnswersTheSameText) {
  test_support::TempDir dir;
  const auto first = default_staging_root_at(dir.path() / "data");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (dir.path() / "data" / "staging").string());
  EXPECT_TRUE(fs::is_directory(dir.path() / "data" / "staging"));
  EXPECT_EQ(default_staging_root_at(dir.path() / "data").value(), *first);
}

TEST(DefaultStagingRoot, AFolderThatCannotBeCreatedIsAFileSystemError) {
  test_support::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";  // a file where a folder must go
  const auto r = default_staging_root_at(dir.path() / "file");
  ASSERT_FALSE(r);
  EXPECT_EQ(errors::code_json_text(r.error().code), "file_system");
}

TEST(ListSessionPhotos, AnEngagementWithoutManifestIsEmptyAndCreatesNothing) {
  test_support::TempDir dir;
  EXPECT_EQ(list_session_photos_at(dir.path(), "never-imported").value(), "[]");
  EXPECT_FALSE(fs::exists(dir.path() / "sessions"));
}

TEST(ListSessionPhotos, ABadIdIsRefusedBeforeTheFileSystem) {
  test_support::TempDir dir;
  const auto r = list_session_photos_at(dir.path() / "missing", "../x");
  ASSERT_FALSE(r);
  EXPECT_EQ(errors::code_json_text(r.error().code), "engagement_not_found");
  EXPECT_EQ(r.error().message, "invalid engagement id: not a single path segment");
}

TEST(ListSessionPhotos, RowsComeInCaptureOrderNotImportOrder) {
  test_support::TempDir dir;
  const auto manifest = dir.path() / "sessions" / "e1" / "manifest.sqlite";
  fs::create_directories(manifest.parent_path());
  {
    auto opened = cache::manifest::Manifest::open(manifest);
    ASSERT_TRUE(opened);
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
  const auto json = list_session_photos_at(dir.path(), "e1").value();
  EXPECT_LT(json.find(R"("id":"early")"), json.find(R"("id":"late")"));
}

}  // namespace
