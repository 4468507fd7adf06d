#include <gtest/gtest.h>

#include <string>

#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "cache/manifest/schema.hpp"
#include "cache/sqlite/statement.hpp"

namespace {

using cache::manifest::Manifest;

// The first column of the pragma's one row, as text.
std::string pragma_value(const Manifest& manifest, const std::string& sql) {
  auto statement = manifest.connection().prepare(sql);
  EXPECT_TRUE(statement);
  auto row = statement->step();
  EXPECT_TRUE(row && *row);
  if (auto number = statement->integer(0)) return std::to_string(*number);
  auto text = statement->text(0);
  return text ? *text : "<" + text.error().message() + ">";
}

TEST(ManifestInMemory, IsALatestSchemaManifestOfItsOwn) {
  auto first = Manifest::open_in_memory();
  ASSERT_TRUE(first) << first.error().message();
  // Asked for WAL like a file manifest, a database in memory keeps its
  // memory journal; the busy time-out is that of a file manifest.
  EXPECT_EQ(pragma_value(*first, "PRAGMA journal_mode"), "memory");
  EXPECT_EQ(pragma_value(*first, "PRAGMA busy_timeout"), "5000");
  EXPECT_EQ(pragma_value(*first, "PRAGMA user_version"), std::to_string(cache::manifest::schema::LATEST_VERSION));

  cache::manifest::NewPhotoRow photo;
  photo.id = "p1";
  photo.engagement_id = "e";
  photo.capture_time = "2026-05-01T10:00:00Z";
  photo.exif_json = "{}";
  ASSERT_TRUE(cache::manifest::photos::insert_photo(*first, photo));

  // Each one is private: a second sees nothing of the first.
  auto second = Manifest::open_in_memory();
  ASSERT_TRUE(second);
  auto listed = cache::manifest::photos::list_by_engagement(*second, "e");
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
  EXPECT_EQ(cache::manifest::photos::list_by_engagement(*first, "e")->size(), 1u);
}

}  // namespace
