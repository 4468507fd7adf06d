// The republish, unpublish, cloud-id and assignment queries.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>

#include "hashing/file_hash.hpp"
#include "imaging/publish/published_queries.hpp"
#include "logging/log_capture.hpp"
#include "publish_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace gp = imaging::publish::gallery_publish;
using cache::manifest::CullDecision;
using cache::manifest::PhotoRow;
using publish_test::Json;
using publish_test::PublishFixture;

// Builds a row in memory that counts as published because it carries a cloud id: "kept" gets
// "cloud-kept". The edited JPEG path, stamp and export name stay unset, so a case that needs them
// sets them afterwards. Passing std::nullopt for editor_rejected differs from the default false:
// it stands for a flag that was not recorded.
PhotoRow published(std::string id, CullDecision decision, std::optional<bool> editor_rejected = false) {
  PhotoRow row;
  row.id = id;
  row.staging_path = "/cards/" + id + ".cr3";
  row.cull_decision = decision;
  row.editor_rejected = editor_rejected;
  row.gallery_photo_id = "cloud-" + id;
  return row;
}

// The selectors return pointers into the caller's vector, so that vector must stay alive and
// unchanged while the result is read. Order and repeats are kept, which lets a comparison check
// both.
std::vector<std::string> ids_of(const std::vector<const PhotoRow*>& rows) {
  std::vector<std::string> out;
  for (const auto* row : rows) out.push_back(row->id);
  return out;
}

// --- Pure selectors ----------------------------------------------------------

TEST(PublishedSelectors, RepublishComparesTheEditedJpegsHashWithTheStamp) {
  // Stands in for the disk: path to current hash, with std::nullopt for a file that cannot be
  // read. "/e/rejected.jpg" has an entry although it should not be hashed, so a wrong lookup shows
  // up in the recorded paths rather than as an exception.
  std::map<std::string, std::optional<std::string>> hashes{{"/e/same.jpg", "aa"},     {"/e/changed.jpg", "bb"},
                                                           {"/e/unstamped.jpg", "cc"}, {"/e/gone.jpg", std::nullopt},
                                                           {"/e/upper.jpg", "dd"},     {"/e/rejected.jpg", "ee"}};
  std::vector<PhotoRow> rows;
  // The defaults describe a photo in the publish set that has been uploaded. A case then changes
  // just the condition it is about, so a wrong selection points at one rule.
  const auto add = [&](std::string id, std::optional<std::string> edited, std::optional<std::string> stamp,
                       CullDecision decision = CullDecision::Kept, bool editor_rejected = false,
                       bool is_published = true) {
    auto row = published(std::move(id), decision, editor_rejected);
    row.edited_jpeg_path = std::move(edited);
    row.published_source_sha256 = std::move(stamp);
    // Clearing the cloud id is what makes a row unpublished; its decision and stamp stay as given.
    if (!is_published) row.gallery_photo_id.reset();
    rows.push_back(std::move(row));
  };
  // The hash "aa" equals the stamp "aa", so this edit is already in the gallery and is left out.
  add("same", "/e/same.jpg", "aa");
  add("changed", "/e/changed.jpg", "aa");
  // With no stamp there is nothing to compare with, so the photo is selected, although its file is
  // still hashed first.
  add("unstamped", "/e/unstamped.jpg", std::nullopt);
  // An unreadable file is hashed but not selected: a failed hash is not taken for a change.
  add("gone", "/e/gone.jpg", "aa");
  // The hash "dd" against the stamp "DD" counts as different, since the comparison is
  // case-sensitive. Folding the case would drop this row from the result.
  add("upper", "/e/upper.jpg", "DD");
  add("no-edit", std::nullopt, std::nullopt);
  // This row and the next hash to "ee" against the stamp "xx", so only the editor's rejection
  // here, and the open decision there, keep them out.
  add("rejected", "/e/rejected.jpg", "xx", CullDecision::Kept, true);
  add("undecided", "/e/rejected.jpg", "xx", CullDecision::Undecided);
  // The edit differs from its stamp ("bb" against "aa"), so only the missing cloud id excludes it.
  // It shares its path with "changed", which must therefore appear just once among the hashed
  // paths.
  add("unpublished", "/e/changed.jpg", "aa", CullDecision::Kept, false, false);
  std::vector<std::string> hashed;
  // Records each path before answering, so the test sees which files were asked for as well as the
  // selection. The map's at() throws for an unlisted path.
  const auto selected = gp::photos_needing_republish(rows, [&](const std::string& path) {
    hashed.push_back(path);
    return hashes.at(path);
  });
  EXPECT_EQ(ids_of(selected), (std::vector<std::string>{"changed", "unstamped", "upper"}));
  // Only candidates are hashed.
  EXPECT_EQ(hashed, (std::vector<std::string>{"/e/same.jpg", "/e/changed.jpg", "/e/unstamped.jpg", "/e/gone.jpg",
                                              "/e/upper.jpg"}));
}

// The publish set is a Kept decision without an editor rejection. An unset editor flag counts as
// not rejected, so "kept-unset" stays in the gallery, while Undecided and Pending leave it just as
// Rejected does.
TEST(PublishedSelectors, UnpublishIsEveryPublishedPhotoOutsideThePublishSet) {
  std::vector<PhotoRow> rows{published("kept", CullDecision::Kept),
                             published("kept-unset", CullDecision::Kept, std::nullopt),
                             published("editor-rejected", CullDecision::Kept, true),
                             published("rejected", CullDecision::Rejected),
                             published("undecided", CullDecision::Undecided),
                             published("pending", CullDecision::Pending)};
  // Rejected would put this row on the list, but without a cloud id there is nothing in the
  // gallery to remove.
  auto unpublished = published("not-published", CullDecision::Rejected);
  unpublished.gallery_photo_id.reset();
  rows.push_back(unpublished);
  EXPECT_EQ(ids_of(gp::photos_to_unpublish(rows)),
            (std::vector<std::string>{"editor-rejected", "rejected", "undecided", "pending"}));
}

TEST(PublishedSelectors, CloudIdsMatchExactlyWhateverTheDecision) {
  std::vector<PhotoRow> rows{published("a", CullDecision::Kept), published("b", CullDecision::Rejected),
                             published("c", CullDecision::Kept)};
  rows[2].gallery_photo_id = "cloud-a";  // two rows, one cloud id
  // Row c now comes back through "cloud-a", so one requested id can yield several rows. The result
  // follows the order of the rows, and the rejected row b is included.
  EXPECT_EQ(ids_of(gp::photos_by_cloud_ids(rows, {"cloud-a", "cloud-b", "CLOUD-C"})),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(gp::photos_by_cloud_ids(rows, {}).empty());
}

// One row of the file name table: the capture's path, the optional export name and the name the
// gallery assignment should show.
struct AssignmentNameCase {
  std::string staging;
  std::optional<std::string> export_name;
  std::string expected;
};

class AssignmentFilename : public testing::TestWithParam<AssignmentNameCase> {};

// Only the staging path and export name matter here; both replace what the helper set, and the
// photo id plays no part in the expected name.
TEST_P(AssignmentFilename, ExportNameElseTheCaptureFilesOwnName) {
  PhotoRow row = published("p", CullDecision::Kept);
  row.staging_path = GetParam().staging;
  row.export_filename = GetParam().export_name;
  EXPECT_EQ(gp::assignment_filename(row), GetParam().expected);
}

// An export name is given without an extension and gains ".jpg", while a capture keeps its own
// extension and letter case. A path ending in ".." yields no file name, so the whole path is
// returned, and an empty path stays empty.
INSTANTIATE_TEST_SUITE_P(Table, AssignmentFilename,
                         testing::Values(AssignmentNameCase{"/cards/IMG_0001.CR3", std::nullopt, "IMG_0001.CR3"},
                                         AssignmentNameCase{"/cards/IMG_0001.CR3", "class4_003", "class4_003.jpg"},
                                         AssignmentNameCase{"/cards/IMG_0001.JPG", std::nullopt, "IMG_0001.JPG"},
                                         AssignmentNameCase{"/cards/..", std::nullopt, "/cards/.."},
                                         AssignmentNameCase{"", std::nullopt, ""}));

// --- The commands ------------------------------------------------------------

class PublishedQueries : public PublishFixture {
 protected:
  /// A published kept RAW photo with an edited JPEG holding `edited_text`.
  fs::path published_with_edit(const std::string& id, const std::string& edited_text, const std::string& time,
                               const std::string& stamp_sql) {
    const auto edited = captures() / "edited" / (id + ".jpg");
    fs::create_directories(edited.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // test or a command hashes the file.
    std::ofstream(edited, std::ios::binary) << edited_text;
    // The last argument is raw SQL assignments for the photo's row, so stamp_sql must be an SQL
    // expression: NULL, or a text in its own quotes. The CR3 path is only recorded; no such file
    // is written.
    add_photo(id, (captures() / ("IMG_" + id + ".CR3")).string(), time, "kept",
              "gallery_photo_id = 'cloud-" + id + "', edited_jpeg_path = '" + edited.string() +
                  "', published_source_sha256 = " + stamp_sql);
    return edited;
  }
};

// The one photo has no cloud id. Having nothing to report is a resolved empty list, not an error,
// even when an id was asked for by name.
TEST_F(PublishedQueries, WithNothingPublishedAllFourReplyEmpty) {
  make_manifest();
  add_photo("p1", write_jpeg("a.jpg").string(), "2024-05-01T10:00:00Z");
  EXPECT_EQ(call("get_republish_photos"), "resolved []");
  EXPECT_EQ(call("get_unpublish_photos"), "resolved []");
  EXPECT_EQ(call("get_published_photo_assignments"), "resolved []");
  EXPECT_EQ(call("get_photos_by_cloud_ids", R"({"engagementId":"eng-1","cloudPhotoIds":["x"]})"), "resolved []");
}

// The fixture's manifest is deliberately not made. An empty id list does not shortcut to an empty
// reply: the missing manifest is still reported. The last check makes sure that a query, which
// only reads, leaves no data directory behind.
TEST_F(PublishedQueries, WithoutAManifestAllFourFailAndCreateNothing) {
  const std::string missing =
      R"(rejected {"code":"engagement_not_found","message":"no session manifest for engagement eng-1"})";
  EXPECT_EQ(call("get_republish_photos"), missing);
  EXPECT_EQ(call("get_unpublish_photos"), missing);
  EXPECT_EQ(call("get_published_photo_assignments"), missing);
  EXPECT_EQ(call("get_photos_by_cloud_ids", R"({"engagementId":"eng-1","cloudPhotoIds":[]})"), missing);
  EXPECT_FALSE(fs::exists(data()));
}

TEST_F(PublishedQueries, RepublishListsChangedEditsWithTheirNewSizeAndMd5) {
  lf_test::LogCapture log;
  make_manifest();
  // The stamp starts as NULL because the real hash can be taken only after the helper has written
  // the file; the update below then marks this edit as the published one.
  const auto same = published_with_edit("same", "edit one", "2024-05-01T10:00:00Z", "NULL");
  sql("UPDATE photos SET published_source_sha256 = '" + hashing::sha256_file(same).value() + "' WHERE id = 'same'");
  published_with_edit("unstamped", "edit two", "2024-05-01T11:00:00Z", "NULL");
  published_with_edit("upper", "edit three", "2024-05-01T09:00:00Z", "NULL");
  // The stamp is the right hash in capitals, so the photo is listed only because the command
  // compares case-sensitively, as the selector does.
  sql("UPDATE photos SET published_source_sha256 = upper('" +
      hashing::sha256_file(captures() / "edited" / "upper.jpg").value() + "') WHERE id = 'upper'");
  // The edited JPEG is never written. The photo must be logged and skipped without failing the
  // whole command.
  add_photo("gone", (captures() / "IMG_gone.CR3").string(), "2024-05-01T12:00:00Z", "kept",
            "gallery_photo_id = 'cloud-gone', edited_jpeg_path = '" + (captures() / "missing.jpg").string() + "'");
  add_photo("no-edit", (captures() / "IMG_x.CR3").string(), "2024-05-01T13:00:00Z", "kept",
            "gallery_photo_id = 'cloud-x'");
  // It has no stamp and points at a readable file, so it would be listed if the editor's rejection
  // were not applied.
  add_photo("rejected-in-editor", (captures() / "IMG_r.CR3").string(), "2024-05-01T14:00:00Z", "kept",
            "gallery_photo_id = 'cloud-r', editor_rejected = 1, edited_jpeg_path = '" +
                (captures() / "edited" / "same.jpg").string() + "'");

  const auto first = result("get_republish_photos");
  ASSERT_EQ(first.size(), 2U) << first;
  // Comparing the dumped text fixes the order of the keys as well as their values. "upper" was
  // added third but captured at 09:00, so it comes first; its size is the ten bytes of "edit
  // three", and the capture's CR3 extension becomes jpg.
  EXPECT_EQ(first[0].dump(), R"({"cloudPhotoId":"cloud-upper","photoId":"upper","sizeBytes":10,"filename":)"
                             R"("IMG_upper.jpg","contentMd5":")" +
                                 hashing::md5_base64_file(captures() / "edited" / "upper.jpg").value() + R"("})");
  EXPECT_EQ(first[1]["photoId"], "unstamped");

  // A new edit of "same" comes back: it is listed with its new length and MD5.
  std::ofstream(same, std::ios::binary | std::ios::trunc) << "a longer second edit";
  const auto second = result("get_republish_photos");
  ASSERT_EQ(second.size(), 3U);
  // The stamp still belongs to the first edit, so the new content differs. Captured at 10:00,
  // "same" lands between "upper" at 09:00 and "unstamped" at 11:00; its size is now the 20 bytes
  // of the new text.
  EXPECT_EQ(second[1]["photoId"], "same");
  EXPECT_EQ(second[1]["sizeBytes"], 20);
  EXPECT_EQ(second[1]["contentMd5"], hashing::md5_base64_file(same).value());
  EXPECT_EQ(second[1]["filename"], "IMG_same.jpg");
  log.stop();

  std::vector<std::string> lines;
  // Keeps this module's lines and cuts each one after the first "] ", which drops the prefix and
  // leaves the message.
  for (const auto& line : log.file_lines())
    if (line.find("[imaging::gallery_publish]") != std::string::npos) lines.push_back(line.substr(line.find("] ") + 2));
  // The summary counts all six photos of the manifest, not just the candidates: "upper" and
  // "unstamped" are the two, while "same", "gone", "no-edit" and "rejected-in-editor" make up the
  // rest.
  const std::vector<std::string> expected_first{
      "hashing edited JPEG failed at " + (captures() / "missing.jpg").string() + ": No such file or directory",
      "edited JPEG unreadable for photo gone; skipping re-publish check",
      "get_republish_photos: 2 of 6 photos need re-publish for engagement eng-1"};
  // The second call logs too, so there may be more than three lines. Stopping here on fewer keeps
  // the range below inside the vector.
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), expected_first);
}

TEST_F(PublishedQueries, UnpublishListsPublishedPhotosThatLeftThePublishSet) {
  make_manifest();
  add_photo("kept", write_jpeg("k.jpg").string(), "2024-05-01T10:00:00Z", "kept", "gallery_photo_id = 'c-kept'");
  add_photo("rejected-in-editor", write_jpeg("e.jpg").string(), "2024-05-01T11:00:00Z", "kept",
            "gallery_photo_id = 'c-e', editor_rejected = 1");
  add_photo("undecided", write_jpeg("u.jpg").string(), "2024-05-01T09:00:00Z", "undecided",
            "gallery_photo_id = 'c-u'");
  add_photo("pending", write_jpeg("p.jpg").string(), "2024-05-01T12:00:00Z", "pending", "gallery_photo_id = 'c-p'");
  add_photo("rejected-unpublished", write_jpeg("r.jpg").string(), "2024-05-01T12:30:00Z", "rejected");
  // The reply is in capture order, 09:00, 11:00, 12:00, not in the order of insertion. "kept" is
  // still wanted, and "rejected-unpublished" has no cloud id to remove.
  EXPECT_EQ(call("get_unpublish_photos"),
            R"(resolved [{"cloudPhotoId":"c-u","photoId":"undecided"},{"cloudPhotoId":"c-e","photoId":)"
            R"("rejected-in-editor"},{"cloudPhotoId":"c-p","photoId":"pending"}])");
}

TEST_F(PublishedQueries, PhotosByCloudIdsRenderARawsSourceAndKeepCaptureOrder) {
  lf_test::LogCapture log;
  make_manifest();
  add_photo("raw", write_raw("IMG_0001.CR3").string(), "2024-05-01T12:00:00Z", "rejected",
            "gallery_photo_id = 'c-raw'");
  const auto jpeg = write_jpeg("IMG_0002.JPG");
  add_photo("jpeg", jpeg.string(), "2024-05-01T10:00:00Z", "kept", "gallery_photo_id = 'c-jpeg'");
  // This file is never written, so its render fails. The other photos must still be returned.
  add_photo("gone", (captures() / "gone.cr2").string(), "2024-05-01T11:00:00Z", "kept", "gallery_photo_id = 'c-gone'");
  // The list holds a repeat and an id that no photo has; neither may cause an error or a second
  // entry.
  const auto reply =
      result("get_photos_by_cloud_ids",
             R"({"engagementId":"eng-1","cloudPhotoIds":["c-raw","c-jpeg","c-raw","c-none","c-gone"]})");
  // The rendered JPEG is named after the photo id, whereas the reply's filename comes from the
  // capture. Its size can be read only now, because the command above creates the file.
  const auto rendered = gallery_src() / "raw.jpg";
  // The JPEG is sent from its own path under its unchanged name, while the RAW points to the
  // render and is offered as "IMG_0001.jpg". The rejected RAW is listed too, after the JPEG
  // because it was captured later.
  EXPECT_EQ(reply.dump(), R"([{"cloudPhotoId":"c-jpeg","photoId":"jpeg","sourcePath":")" + jpeg.string() +
                              R"(","sizeBytes":)" + std::to_string(fs::file_size(jpeg)) +
                              R"(,"filename":"IMG_0002.JPG"},{"cloudPhotoId":"c-raw","photoId":"raw","sourcePath":")" +
                              rendered.string() + R"(","sizeBytes":)" + std::to_string(fs::file_size(rendered)) +
                              R"(,"filename":"IMG_0001.jpg"}])");
  EXPECT_EQ(call("get_photos_by_cloud_ids", R"({"engagementId":"eng-1","cloudPhotoIds":[]})"), "resolved []");
  log.stop();
  std::vector<std::string> lines;
  for (const auto& line : log.file_lines())
    if (line.find("get_photos_by_cloud_ids:") != std::string::npos ||
        line.find("retry photo") != std::string::npos)
      lines.push_back(line.substr(line.find("] ") + 2));
  ASSERT_EQ(lines.size(), 3U);
  // Searching backwards from position 0 makes this a test of the start only, so text after
  // "skipping" is left open.
  EXPECT_EQ(lines[0].rfind("gallery source JPEG render failed for retry photo gone (" +
                               (captures() / "gone.cr2").string() + "): File I/O error: RAW file not found: " +
                               (captures() / "gone.cr2").string() + "; skipping",
                           0),
            0U)
      << lines[0];
  // The repeated "c-raw" counts once, giving four distinct ids. "c-none" has no photo and "c-gone"
  // could not be rendered, so two resolved.
  EXPECT_EQ(lines[1], "get_photos_by_cloud_ids: 2 of 4 cloud ids resolved for engagement eng-1");
  EXPECT_EQ(lines[2], "get_photos_by_cloud_ids: 0 of 0 cloud ids resolved for engagement eng-1");
}

TEST_F(PublishedQueries, AssignmentsListEveryPublishedPhotoWithItsStudent) {
  make_manifest();
  add_photo("raw", (captures() / "IMG_0001.CR3").string(), "2024-05-01T10:00:00Z", "rejected",
            "gallery_photo_id = 'c-1', bucket_student_id = 'S1'");
  add_photo("exported", (captures() / "IMG_0002.CR3").string(), "2024-05-01T11:00:00Z", "kept",
            "gallery_photo_id = 'c-2', export_filename = 'class4_003'");
  add_photo("unpublished", (captures() / "IMG_0003.CR3").string(), "2024-05-01T12:00:00Z");
  // The rejected photo is listed because it is still in the gallery. A photo without a student
  // gets an explicit null rather than a missing key. None of the capture files exist, so the
  // answer must come from the manifest alone.
  EXPECT_EQ(call("get_published_photo_assignments"),
            R"(resolved [{"cloudPhotoId":"c-1","photoId":"raw","filename":"IMG_0001.CR3","studentId":"S1"},)"
            R"({"cloudPhotoId":"c-2","photoId":"exported","filename":"class4_003.jpg","studentId":null}])");
}

}  // namespace
