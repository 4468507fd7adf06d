/*
 * Checks that unreadable stored values make a read fail with an exact message instead of being
 * replaced by a default. Both halves create valid rows through the API, damage them with raw SQL
 * on the database file, then open the manifest again and read. The photo table compares a listing
 * with a single read; the engagement state test also fixes which of two bad columns is reported.
 */
#include "cache/manifest/decode.hpp"

#include <gtest/gtest.h>

#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "support/manifest_fixtures.hpp"

namespace {

using namespace cache::manifest;
using test_support::TempDir;

// Fills a valid row for "eng-1" with paths derived from the id, so a test chooses just the id and
// capture time. Fields not set here keep their defaults.
NewPhotoRow new_photo(std::string id, std::string capture_time) {
  NewPhotoRow p;
  p.id = std::move(id);
  p.engagement_id = "eng-1";
  p.staging_path = "/s/" + p.id;
  p.thumbnail_path = "/t/" + p.id;
  p.preview_path = "/p/" + p.id;
  p.capture_time = std::move(capture_time);
  p.exif_json = "{}";
  return p;
}

struct BadColumnCase {
  std::string name;
  std::string update;  // SQL run on the one photo row
  std::string expected;
};
// The index in each message is the column's position in the photo query, so reordering that
// query's columns changes these texts. Set values must match exactly, including case and trailing
// space. A blob is refused for its storage type before its content is looked at. In the last case
// 0x41 is a full character, but 0xC3 at offset 1 starts a two-byte sequence that never ends, hence
// "byte 1".
const std::vector<BadColumnCase> k_bad_photo_columns = {
    {"CullDecisionOutOfSet", "cull_decision = 'bogus'",
     "SQLite error: Conversion error from type Text at index: 12, unknown cull_decision value in manifest: bogus"},
    {"CullDecisionWrongCase", "cull_decision = 'Kept'",
     "SQLite error: Conversion error from type Text at index: 12, unknown cull_decision value in manifest: Kept"},
    {"StatusOutOfSet", "status = 'lost'",
     "SQLite error: Conversion error from type Text at index: 13, unknown status value in manifest: lost"},
    {"BucketConfidenceOutOfSet", "bucket_confidence = 'HIGH'",
     "SQLite error: Conversion error from type Text at index: 19, unknown bucket_confidence value in manifest: HIGH"},
    {"IngestModeOutOfSet", "ingest_mode = 'copy '",
     "SQLite error: Conversion error from type Text at index: 22, unknown ingest_mode value in manifest: copy "},
    {"EnumStoredAsBlob", "cull_decision = x'6B657074'",
     "SQLite error: Invalid column type Blob at index: 12, name: cull_decision"},
    {"RequiredTextIsBlob", "staging_path = x'00'", "SQLite error: Invalid column type Blob at index: 2, name: staging_path"},
    {"TextIsNotUtf8", "camera_serial = CAST(x'41C3' AS TEXT)",
     "SQLite error: invalid utf-8 sequence at byte 1 at index 6"},
};
class BadPhotoColumn : public testing::TestWithParam<BadColumnCase> {};
TEST_P(BadPhotoColumn, FailsTheWholeReadWithItsPosition) {
  TempDir dir;
  const auto path = dir / "manifest.sqlite";
  {
    // The inner scope closes this manifest before the raw update, and the read below uses a newly
    // opened one.
    auto manifest = Manifest::open(path);
    ASSERT_TRUE(manifest);
    ASSERT_TRUE(photos::insert_photo(*manifest, new_photo("a", "2024-01-01")));
    ASSERT_TRUE(photos::insert_photo(*manifest, new_photo("b", "2024-01-02")));
  }
  // Photo a stays valid, yet the listing must fail as a whole and not return a alone.
  test_support::execute_sql(path, "UPDATE photos SET " + GetParam().update + " WHERE id = 'b';");
  auto manifest = Manifest::open(path);
  ASSERT_TRUE(manifest);
  const auto listed = photos::list_by_engagement(*manifest, "eng-1");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().message(), GetParam().expected);
  const auto one = photos::get_photo(*manifest, "b");
  ASSERT_FALSE(one);
  // The same text is expected from both reads, so the two queries must keep this column at the
  // same position.
  EXPECT_EQ(one.error().message(), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, BadPhotoColumn, testing::ValuesIn(k_bad_photo_columns),
                         [](const auto& info) { return info.param.name; });

TEST(DecodeEngagementState, BadStoredValuesFailTheRead) {
  TempDir dir;
  const auto path = dir / "manifest.sqlite";
  {
    auto manifest = Manifest::open(path);
    ASSERT_TRUE(manifest);
    ASSERT_TRUE(engagement_state::insert_engagement_state(*manifest, "eng-1"));
  }
  // For the outcome, the column in the message is where parsing ended: the object with kind "done"
  // is 15 characters long and "null" is 4.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"state = 'reopened'",
       "SQLite error: Conversion error from type Text at index: 1, unknown engagement_state value in manifest: "
       "reopened"},
      {"publish_state = 'Publishing'",
       "SQLite error: Conversion error from type Text at index: 10, unknown publish_state value in manifest: "
       "Publishing"},
      {"cull_outcome = '{\"kind\":\"done\"}'",
       "SQLite error: Conversion error from type Text at index: 4, engagement_state.cull_outcome is not valid JSON: "
       "unknown variant `done`, expected one of `succeeded`, `skipped_model_missing`, `cancelled`, "
       "`runtime_missing`, `failed` at line 1 column 15"},
      // The outcome is read first: with both broken, it is the one reported.
      {"state = 'x', cull_outcome = 'null'",
       "SQLite error: Conversion error from type Text at index: 4, engagement_state.cull_outcome is not valid JSON: "
       "invalid type: null, expected an object tagged by \"kind\" at line 1 column 4"},
  };
  for (const auto& [update, expected] : cases) {
    // The row is put back to valid values first, so damage from the previous case cannot cause the
    // error seen in this one.
    test_support::execute_sql(path, "UPDATE engagement_state SET state = 'collecting', publish_state = NULL, "
                                    "cull_outcome = NULL; UPDATE engagement_state SET " + update + ";");
    auto manifest = Manifest::open(path);
    ASSERT_TRUE(manifest);
    const auto row = engagement_state::get_engagement_state(*manifest, "eng-1");
    ASSERT_FALSE(row) << update;
    EXPECT_EQ(row.error().message(), expected);
  }
}

}  // namespace
