/*
 * Checks the writes for fields that follow a photo through editing and publication: export name,
 * editor verdict, edited file paths, gallery id and upload stamp. Simple setters run through one
 * table, and withdrawal from the gallery has its own, since it must also work out the status to
 * return to. Missing photos, a different cloud id and paths that are not UTF-8 must leave the rows
 * as they were. The gallery id of a whole engagement is kept in engagement_state and is tested
 * last.
 */
#include "cache/manifest/editor_fields.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/record_fixture.hpp"

namespace {

using namespace cache::manifest;
using errors::ManifestErrorKind;
using test_support::ManifestRecords;
using test_support::query_text;

class EditorFields : public ManifestRecords {
 protected:
  // Reads the value as an SQL literal, so the integer 1 and the text '1' stay distinct. The column
  // goes into the statement as it is, which lets a case pass an expression that joins two columns.
  std::string raw(const std::string& id, const std::string& column) const {
    return query_text(path(), "SELECT ifnull(quote(" + column + "), 'NULL') FROM photos WHERE id = '" + id + "'");
  }
};

struct SetterCase {
  std::string name;
  // Giving the setters one signature lets the loop call them with a real id and then with a
  // missing one.
  std::function<base::Result<void, ManifestError>(const Manifest&, std::string_view id)> call;
  std::string column;
  std::string stored;  // SQL literal read back
};

TEST_F(EditorFields, SettersWriteTheirColumnKeepTheStatusAndRefuseAMissingPhoto) {
  const std::vector<SetterCase> cases = {
      {"export",
       [](const Manifest& m, std::string_view id) { return editor_fields::set_export_filename(m, id, "IMG_0042"); },
       "export_filename", "'IMG_0042'"},
      {"rejected",
       [](const Manifest& m, std::string_view id) { return editor_fields::set_editor_rejected(m, id, true); },
       "editor_rejected", "1"},
      {"not rejected",
       [](const Manifest& m, std::string_view id) { return editor_fields::set_editor_rejected(m, id, false); },
       "editor_rejected", "0"},
      {"jpeg",
       [](const Manifest& m, std::string_view id) {
         // These escapes are the UTF-8 bytes of two accented letters and must be stored unchanged.
         return editor_fields::set_edited_jpeg_path(m, id, "/in/\xC3\xA9t\xC3\xA9.jpg");
       },
       "edited_jpeg_path", "'/in/\xC3\xA9t\xC3\xA9.jpg'"},
      {"variants",
       [](const Manifest& m, std::string_view id) {
         // The check joins thumbnail and preview in that order, so swapped paths would show, and
         // in SQL a NULL in either would make the joined value NULL.
         return editor_fields::set_edited_variant_paths(m, id, "/et.jpg", "/ep.jpg");
       },
       "edited_thumbnail_path || edited_preview_path", "'/et.jpg/ep.jpg'"},
      {"gallery",
       [](const Manifest& m, std::string_view id) { return editor_fields::set_gallery_photo_id(m, id, "cloud-7"); },
       "gallery_photo_id", "'cloud-7'"},
  };
  for (const auto& c : cases) {
    add_photo(c.name);
    set(c.name, "status = 'exported_for_editor', updated_at = 'then'");
    ASSERT_TRUE(c.call(m(), c.name)) << c.name;
    EXPECT_EQ(raw(c.name, c.column), c.stored) << c.name;
    EXPECT_EQ(photo(c.name).status, PhotoStatus::ExportedForEditor) << c.name;
    // The seeded text "then" is not a time at all, so any stamp written by the setter differs and
    // the test need not wait for the clock.
    EXPECT_NE(photo(c.name).updated_at, "then") << c.name;
    const auto missing = c.call(m(), "ghost");
    ASSERT_FALSE(missing) << c.name;
    EXPECT_EQ(missing.error().message(), "Photo not found: ghost") << c.name;
  }
  // A setter that inserted the row it could not find would fail here.
  EXPECT_EQ(count("id = 'ghost'"), 0);
}

// A path column is read back to find the file again: a path whose bytes are
// not UTF-8 is refused, not stored altered.
TEST_F(EditorFields, PathsThatAreNotUtf8AreRefusedAndNothingIsWritten) {
  add_photo("p");
  const auto before = photo("p");
  const std::string bad = "/in/caf\xE9.jpg";  // Latin-1 é, possible in a Linux file name
  const auto jpeg = editor_fields::set_edited_jpeg_path(m(), "p", std::filesystem::path(bad));
  ASSERT_FALSE(jpeg);
  EXPECT_EQ(jpeg.error().kind(), ManifestErrorKind::Io);
  // The bad byte appears as the replacement character EF BF BD, so the message itself is valid
  // UTF-8 even though the path is not.
  EXPECT_EQ(jpeg.error().message(),
            "Manifest I/O error: edited JPEG path is not valid UTF-8 and cannot be stored: /in/caf\xEF\xBF\xBD.jpg");
  // The thumbnail path is fine and the preview path is not. Both have to be checked before
  // writing, or the row comparison at the end would find the first one stored.
  EXPECT_EQ(editor_fields::set_edited_variant_paths(m(), "p", "/ok.jpg", bad).error().message(),
            "Manifest I/O error: edited preview path is not valid UTF-8 and cannot be stored: "
            "/in/caf\xEF\xBF\xBD.jpg");
  EXPECT_EQ(editor_fields::set_edited_variant_paths(m(), "p", bad, "/ok.jpg").error().kind(), ManifestErrorKind::Io);
  EXPECT_EQ(photo("p"), before);
}

struct WithdrawCase {
  std::string name;
  std::string stored;  // SQL assignments before the call
  PhotoStatus status;  // afterwards
};
void PrintTo(const WithdrawCase& c, std::ostream* out) { *out << c.name; }

class ClearGalleryPhotoId : public EditorFields, public testing::WithParamInterface<WithdrawCase> {};

TEST_P(ClearGalleryPhotoId, ClearsTheUploadAndFallsBackToTheFurthestEditorStatus) {
  add_photo("p");
  set("p", "gallery_photo_id = 'c1', uploaded_at = 'u', published_source_sha256 = 'h', editor_rejected = 0, " +
               GetParam().stored);
  // Taken after the seeding, so fields not reset below, such as editor_rejected and the edited
  // path, must be unchanged.
  auto expected = photo("p");
  ASSERT_TRUE(*editor_fields::clear_gallery_photo_id(m(), "p", "c1"));
  const auto row = photo("p");
  // The upload time and source hash go together with the cloud id, as they describe an upload that
  // no longer exists.
  expected.gallery_photo_id = expected.uploaded_at = expected.published_source_sha256 = std::nullopt;
  expected.status = GetParam().status;
  expected.updated_at = row.updated_at;
  EXPECT_EQ(row, expected);
}

// An uploaded photo falls back by what is stored: an edited file gives Edited even when an export
// name is there too, an export name alone gives ExportedForEditor, and neither gives Ingested. A
// photo that is not uploaded keeps its status, as EditedStays shows without any edited file.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClearGalleryPhotoId,
    testing::Values(WithdrawCase{"UploadedEdited", "status = 'uploaded', edited_jpeg_path = '/e.jpg', "
                                                   "export_filename = 'IMG_1'",
                                 PhotoStatus::Edited},
                    WithdrawCase{"UploadedExported", "status = 'uploaded', export_filename = 'IMG_1'",
                                 PhotoStatus::ExportedForEditor},
                    WithdrawCase{"UploadedOnly", "status = 'uploaded'", PhotoStatus::Ingested},
                    WithdrawCase{"EditedStays", "status = 'edited'", PhotoStatus::Edited}),
    [](const auto& info) { return info.param.name; });

TEST_F(EditorFields, ClearGalleryPhotoIdNeedsTheSameCloudId) {
  add_photo("held");
  add_photo("none");
  set("held", "gallery_photo_id = 'c2', status = 'uploaded'");
  const auto held = photo("held"), none = photo("none");
  // Another cloud id, no cloud id and no such photo all answer false and not an error. The id
  // check keeps a late withdrawal of "c1" from clearing the newer "c2".
  EXPECT_FALSE(*editor_fields::clear_gallery_photo_id(m(), "held", "c1"));
  EXPECT_FALSE(*editor_fields::clear_gallery_photo_id(m(), "none", "c1"));
  EXPECT_FALSE(*editor_fields::clear_gallery_photo_id(m(), "ghost", "c1"));
  EXPECT_EQ(photo("held"), held);
  EXPECT_EQ(photo("none"), none);
}

TEST_F(EditorFields, UploadStampTakesTheGivenInstantAndAnyPreviousStatus) {
  add_photo("p");
  set("p", "status = 'ingested'");
  // Seconds and nanoseconds: 250000000 ns becomes the .250 in the text expected below.
  const base::time_fmt::Instant uploaded{1700000000, 250000000};
  ASSERT_TRUE(editor_fields::set_photo_uploaded(m(), "p", uploaded, "abc123"));
  const auto row = photo("p");
  EXPECT_EQ(row.status, PhotoStatus::Uploaded);
  EXPECT_EQ(row.uploaded_at, "2023-11-14T22:13:20.250+00:00");
  // The upload time is the caller's, while updated_at is the time of the write, so the two must
  // not be the same value.
  EXPECT_NE(row.updated_at, *row.uploaded_at);
  EXPECT_EQ(row.published_source_sha256, "abc123");

  EXPECT_EQ(editor_fields::set_photo_uploaded(m(), "ghost", uploaded, "x").error().message(), "Photo not found: ghost");
  // Still 1 after the failed call for "ghost": no other photo was stamped and no row was added.
  EXPECT_EQ(count("status = 'uploaded'"), 1);
  EXPECT_FALSE(m().connection().in_transaction());
}

TEST_F(EditorFields, GalleryIdNeedsTheEngagementRowAndNeverCreatesIt) {
  // The row has to exist before the gallery id is set, so
  // engagement_state::insert_engagement_state must run first; the failed call leaves the table
  // empty.
  const auto missing = editor_fields::set_engagement_gallery_id(m(), "eng-1", "gal-1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "engagement_state row missing for engagement_id=eng-1");
  EXPECT_EQ(query_text(path(), "SELECT count(*) FROM engagement_state"), "0");

  ASSERT_TRUE(engagement_state::insert_engagement_state(m(), "eng-1"));
  ASSERT_TRUE(editor_fields::set_engagement_gallery_id(m(), "eng-1", "gal-1"));
  // The first dereference opens the result and the second the optional row, which is present
  // because it was inserted above.
  EXPECT_EQ((**engagement_state::get_engagement_state(m(), "eng-1")).gallery_id, "gal-1");
}

}  // namespace
