/*
 * Runs the photo store's insert, read, list, update and delete functions against a real manifest
 * file. The fixture opens a new file in its own temporary directory for each test. Tests write
 * through the store, then check through it or through query_text and execute_sql, which take the
 * file's path instead of the open manifest. Store calls return a result that must be unwrapped, so
 * successful reads are dereferenced in place and expected failures are tested before their error
 * is read.
 */
#include "cache/manifest/photos.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "cache/manifest/manifest.hpp"
#include "support/manifest_fixtures.hpp"

namespace {

using namespace cache::manifest;
using test_support::query_text;
using test_support::TempDir;

// The id is copied, not moved, because the three paths after it are built from it: "p1" gives
// "/s/p1", "/t/p1" and "/p/p1". Braced initialisers run left to right, so moving it into the first
// field would leave the paths with a moved-from string.
NewPhotoRow new_photo(std::string id, std::string engagement, std::string capture_time) {
  return NewPhotoRow{id,           std::move(engagement), "/s/" + id, "/t/" + id, "/p/" + id, std::move(capture_time),
                     std::nullopt, "{}",                  std::nullopt, IngestMode::Copy};
}

class Photos : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = Manifest::open(path());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so m() is not reached while
    // manifest_ is still empty.
    ASSERT_TRUE(opened) << opened.error().message();
    manifest_.emplace(std::move(opened).value());
  }
  std::filesystem::path path() const { return dir_ / "manifest.sqlite"; }
  const Manifest& m() { return *manifest_; }
  // Keeps the order of the rows, so a test can check sorting by comparing plain id lists.
  std::vector<std::string> ids(const std::vector<PhotoRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.id);
    return out;
  }

  // Must stay declared before manifest_: members are destroyed in reverse order, so the manifest
  // goes before the directory that holds its file.
  TempDir dir_;
  std::optional<Manifest> manifest_;
};

TEST_F(Photos, InsertedRowReadsBackWithDefaultsAndDuplicateIdIsAConstraintError) {
  NewPhotoRow photo = new_photo("p1", "eng-1", "2024-05-01T10:00:00Z");
  photo.camera_serial = "SN1";
  photo.camera_offset_id = "off-1";
  photo.ingest_mode = IngestMode::Reference;
  ASSERT_TRUE(photos::insert_photo(m(), photo));
  // The first * unwraps the call's result and the second the optional row. A photo that does not
  // exist is a successful call with an empty optional, not an error.
  const auto row = **photos::get_photo(m(), "p1");
  EXPECT_EQ(row.staging_path, "/s/p1");
  EXPECT_EQ(row.camera_serial, "SN1");
  EXPECT_EQ(row.camera_offset_id, "off-1");
  EXPECT_EQ(row.ingest_mode, IngestMode::Reference);
  EXPECT_EQ(row.cull_decision, CullDecision::Pending);
  EXPECT_EQ(row.status, PhotoStatus::Ingested);
  EXPECT_FALSE(row.manually_decided);
  EXPECT_EQ(row.created_at, row.updated_at);
  // Tests presence, not value: an optional holding false or 0 would also fail here. These are
  // columns the insert takes no input for.
  EXPECT_FALSE(row.burst_index || row.cluster_id || row.cull_score || row.edited_jpeg_path || row.export_filename ||
               row.editor_rejected || row.edited_thumbnail_path || row.edited_preview_path || row.uploaded_at ||
               row.gallery_photo_id || row.published_source_sha256 || row.bucket_student_id ||
               row.bucket_confidence || row.xmp_rating || row.face_signals_json);

  // Only the capture time differs from the first insert, so reading it back below shows whether
  // the refused row replaced anything.
  NewPhotoRow again = new_photo("p1", "eng-1", "2030");
  const auto duplicate = photos::insert_photo(m(), again);
  ASSERT_FALSE(duplicate);
  ASSERT_NE(duplicate.error().sqlite_source(), nullptr);
  EXPECT_EQ(duplicate.error().sqlite_source()->primary_code(), SQLITE_CONSTRAINT);
  EXPECT_EQ((**photos::get_photo(m(), "p1")).capture_time, "2024-05-01T10:00:00Z");
}

TEST_F(Photos, ListingIsByCaptureTimeAndOnlyTheEngagements) {
  // Inserted out of time order, so insertion order would give "late" first. The eng-2 photo has
  // the earliest time and would lead the list if the engagement were not filtered.
  ASSERT_TRUE(photos::insert_photo(m(), new_photo("late", "eng-1", "2024-05-01T10:00:02Z")));
  ASSERT_TRUE(photos::insert_photo(m(), new_photo("other", "eng-2", "2024-05-01T10:00:00Z")));
  ASSERT_TRUE(photos::insert_photo(m(), new_photo("early", "eng-1", "2024-05-01T10:00:01Z")));
  EXPECT_EQ(ids(*photos::list_by_engagement(m(), "eng-1")), (std::vector<std::string>{"early", "late"}));
  EXPECT_TRUE(photos::list_by_engagement(m(), "eng-3")->empty());
  EXPECT_FALSE(photos::get_photo(m(), "missing")->has_value());
}

TEST_F(Photos, FlagsReadAnyIntegerAsTrue) {
  ASSERT_TRUE(photos::insert_photo(m(), new_photo("p1", "eng-1", "1")));
  // The first member is spliced into the UPDATE as SQL text, which lets the test store 7, a value
  // other than the usual 0 and 1. NULL must stay distinct from false.
  const std::vector<std::pair<std::string, std::optional<bool>>> cases = {
      {"NULL", std::nullopt}, {"0", false}, {"1", true}, {"7", true}};
  for (const auto& [stored, expected] : cases) {
    test_support::execute_sql(path(), "UPDATE photos SET editor_rejected = " + stored + ";");
    EXPECT_EQ((**photos::get_photo(m(), "p1")).editor_rejected, expected) << stored;
  }
}

TEST_F(Photos, ExportNameMatchesIgnoringAsciiCaseOnly) {
  ASSERT_TRUE(photos::insert_photo(m(), new_photo("a", "eng-1", "1")));
  ASSERT_TRUE(photos::insert_photo(m(), new_photo("b", "eng-1", "2")));
  ASSERT_TRUE(photos::insert_photo(m(), new_photo("c", "eng-1", "3")));
  ASSERT_TRUE(photos::insert_photo(m(), new_photo("d", "eng-2", "4")));
  test_support::execute_sql(path(), "UPDATE photos SET export_filename = 'IMG_0001' WHERE id IN ('a', 'd'); "
                                    "UPDATE photos SET export_filename = 'img_0001' WHERE id = 'b'; "
                                    "UPDATE photos SET export_filename = '\xC3\x89t\xC3\xA9' WHERE id = 'c';");
  // The match order is not under test, so the rows are sorted by id before comparing. Photo "d"
  // has the same name but belongs to eng-2 and must not appear.
  auto found = *photos::get_by_export_filename(m(), "eng-1", "Img_0001");
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.id < y.id; });
  EXPECT_EQ(ids(found), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(photos::get_by_export_filename(m(), "eng-1", "\xC3\xA9t\xC3\xA9")->empty());  // É is not folded
  // The stored name differs from this one only in the ASCII letter t, which is folded, while the
  // accented letters match byte for byte.
  EXPECT_EQ(ids(*photos::get_by_export_filename(m(), "eng-1", "\xC3\x89T\xC3\xA9")), std::vector<std::string>{"c"});
}

TEST_F(Photos, StatusAndMetadataUpdates) {
  ASSERT_TRUE(photos::insert_photo(m(), new_photo("p1", "eng-1", "1")));
  ASSERT_TRUE(photos::update_status(m(), "p1", PhotoStatus::Uploaded));
  EXPECT_EQ((**photos::get_photo(m(), "p1")).status, PhotoStatus::Uploaded);
  // An unknown id is an error for update_status, whereas update_photo_metadata further down
  // succeeds for one and adds no row.
  const auto missing = photos::update_status(m(), "ghost id", PhotoStatus::Edited);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Photo not found: ghost id");

  ASSERT_TRUE(photos::update_photo_metadata(m(), "p1", "2024-06-01T00:00:00Z", std::nullopt, "{\"iso\":200}"));
  const auto row = **photos::get_photo(m(), "p1");
  EXPECT_EQ(row.capture_time, "2024-06-01T00:00:00Z");
  EXPECT_FALSE(row.camera_serial);
  EXPECT_EQ(row.exif_json, "{\"iso\":200}");
  EXPECT_TRUE(photos::update_photo_metadata(m(), "ghost", "x", "SN", "{}"));
  EXPECT_EQ(query_text(path(), "SELECT count(*) FROM photos"), "1");
}

TEST_F(Photos, DeleteByIdsStaysInsideTheEngagement) {
  EXPECT_EQ(*photos::delete_photos_by_ids(m(), "eng-1", {}), 0u);
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(photos::insert_photo(m(), new_photo(id, "eng-1", id)));
  ASSERT_TRUE(photos::insert_photo(m(), new_photo("x", "eng-2", "x")));
  // Only "a" and "c" count, giving 2: the second "a" is already covered, "x" belongs to eng-2 and
  // "nope" does not exist.
  EXPECT_EQ(*photos::delete_photos_by_ids(m(), "eng-1", {"a", "x", "a", "nope", "c"}), 2u);
  // The inner SELECT sorts first because group_concat joins rows in the order they reach it.
  EXPECT_EQ(query_text(path(), "SELECT group_concat(id, ',') FROM (SELECT id FROM photos ORDER BY id)"), "b,x");
  // A transaction left open would make the next BEGIN on this connection fail.
  EXPECT_FALSE(m().connection().in_transaction());
}

TEST_F(Photos, OperationsBindValuesAsParameters) {
  // The quotes would end a string literal early if the id or engagement were pasted into the SQL,
  // so the insert, list and update below work only with bound values.
  NewPhotoRow photo = new_photo("it's; DROP TABLE photos; --", "eng'1", "2024");
  ASSERT_TRUE(photos::insert_photo(m(), photo));
  EXPECT_EQ(photos::list_by_engagement(m(), "eng'1")->size(), 1u);
  ASSERT_TRUE(photos::update_status(m(), photo.id, PhotoStatus::Edited));
  EXPECT_EQ(query_text(path(), "SELECT status FROM photos"), "edited");
}

}  // namespace
