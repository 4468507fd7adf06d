#pragma once
// A fresh manifest file per test, photos seeded through the store, and
// column values set or read through a separate raw connection.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "support/manifest_fixtures.hpp"

namespace test_support {

class ManifestRecords : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = cache::manifest::Manifest::open(path());
    ASSERT_TRUE(opened) << opened.error().message();
    manifest_.emplace(std::move(opened).value());
  }

  std::filesystem::path path() const { return dir_ / "manifest.sqlite"; }
  const cache::manifest::Manifest& m() const { return *manifest_; }

  void add_photo(const std::string& id, const std::string& engagement = "eng-1",
                 std::optional<std::string> camera_offset_id = std::nullopt) const {
    cache::manifest::NewPhotoRow row{id,           engagement, "/s/" + id + ".cr3", "/t/" + id + ".jpg",
                                     "/p/" + id + ".jpg",   "2024-05-01T10:00:00Z", std::nullopt, "{}",
                                     std::move(camera_offset_id), cache::manifest::IngestMode::Copy};
    ASSERT_TRUE(cache::manifest::photos::insert_photo(m(), row));
  }
  /// Runs "UPDATE photos SET <assignments> WHERE id = '<id>'" on another connection.
  void set(const std::string& id, const std::string& assignments) const {
    execute_sql(path(), "UPDATE photos SET " + assignments + " WHERE id = '" + id + "';");
  }
  cache::manifest::PhotoRow photo(const std::string& id) const {
    auto row = cache::manifest::photos::get_photo(m(), id);
    EXPECT_TRUE(row && row->has_value()) << id;
    return row && row->has_value() ? **row : cache::manifest::PhotoRow{};
  }
  /// The number of photo rows `condition` holds for, as another connection sees them.
  int count(const std::string& condition = "1") const {
    return std::stoi(query_text(path(), "SELECT count(*) FROM photos WHERE " + condition));
  }

  TempDir dir_;
  std::optional<cache::manifest::Manifest> manifest_;
};

}  // namespace test_support
