// The publish set, the upload file names, the gallery sources
// and `get_eligible_publish_photos`.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

#include "hashing/file_hash.hpp"
#include "imaging/media/jpeg_codec.hpp"
#include "imaging/media/previews.hpp"
#include "imaging/media/raw_preview.hpp"
#include "imaging/publish/publish_set.hpp"
#include "logging/log_capture.hpp"
#include "publish_fixture.hpp"
#include "support/file_text.hpp"

namespace {

using test_support::read_text;
namespace fs = std::filesystem;
namespace gp = imaging::publish::gallery_publish;
using cache::manifest::BucketConfidence;
using cache::manifest::CullDecision;
using cache::manifest::PhotoRow;
using publish_test::Json;
using publish_test::PublishFixture;

// Builds a row in memory with just these three fields set. Tests add an edit path, an editor
// rejection or a cloud id afterwards, so whatever a case doesn't set keeps its default.
PhotoRow row(std::string id, std::string staging, CullDecision decision = CullDecision::Kept) {
  PhotoRow out;
  out.id = std::move(id);
  out.staging_path = std::move(staging);
  out.cull_decision = decision;
  return out;
}

// --- The publish set ---------------------------------------------------------

struct EligibilityCase {
  CullDecision decision;
  // Three states: unset and false both leave a kept photo in the set, and true takes it out.
  std::optional<bool> editor_rejected;
  bool published;
  // Stricter than membership of the publish set, because a photo that already has a cloud id isn't
  // offered again.
  bool eligible;
};

class PublishSetEligibility : public testing::TestWithParam<EligibilityCase> {};

// The row under test sits between two rows that qualify. The expected list then shows both that
// the middle row is filtered and that the input order survives.
TEST_P(PublishSetEligibility, KeptUnrejectedAndUnpublishedOnly) {
  const auto& c = GetParam();
  std::vector<PhotoRow> rows{row("a", "/c/a.jpg", CullDecision::Kept), row("b", "/c/b.jpg", c.decision),
                             row("c", "/c/c.jpg", CullDecision::Kept)};
  rows[1].editor_rejected = c.editor_rejected;
  // A cloud id on the row is what marks it as published. Otherwise the field stays unset.
  if (c.published) rows[1].gallery_photo_id = "cloud-b";
  std::vector<std::string> ids;
  for (const auto* r : gp::eligible_photos_for_publish(rows)) ids.push_back(r->id);
  const std::vector<std::string> expected =
      c.eligible ? std::vector<std::string>{"a", "b", "c"} : std::vector<std::string>{"a", "c"};
  EXPECT_EQ(ids, expected);
  // Membership ignores the cloud id. For the kept, unrejected and published case the list leaves
  // out b, yet in_publish_set is still true for it.
  EXPECT_EQ(gp::in_publish_set(rows[1]), c.decision == CullDecision::Kept && !c.editor_rejected.value_or(false));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PublishSetEligibility,
    testing::Values(EligibilityCase{CullDecision::Kept, std::nullopt, false, true},
                    EligibilityCase{CullDecision::Kept, false, false, true},
                    EligibilityCase{CullDecision::Kept, true, false, false},
                    EligibilityCase{CullDecision::Kept, false, true, false},
                    EligibilityCase{CullDecision::Rejected, false, false, false},
                    EligibilityCase{CullDecision::Undecided, false, false, false},
                    EligibilityCase{CullDecision::Pending, false, false, false},
                    EligibilityCase{CullDecision::Rejected, std::nullopt, true, false}));

// --- Upload file names -------------------------------------------------------

struct NameCase {
  std::string staging;
  std::string expected;
};

class UploadFilename : public testing::TestWithParam<NameCase> {};

TEST_P(UploadFilename, FromTheCaptureFileAlone) {
  // The id matters here because it is the fallback: a path that yields no usable file name gives
  // "f00d.jpg".
  auto r = row("f00d", GetParam().staging);
  r.edited_jpeg_path = "/edited/other-name.png";  // never the source of the name
  EXPECT_EQ(gp::upload_filename(r), GetParam().expected);
}

// A .jpg or .jpeg extension is kept with its case, and another one is replaced at the last dot, so
// "Class.4.B.nef" keeps "Class.4.B". A leading dot doesn't start an extension, and a trailing
// slash is ignored. Each of the two bytes that aren't valid UTF-8 becomes its own replacement
// character.
INSTANTIATE_TEST_SUITE_P(Table, UploadFilename,
                         testing::Values(NameCase{"/cards/IMG_0001.JPG", "IMG_0001.JPG"},
                                         NameCase{"/cards/IMG_0002.CR3", "IMG_0002.jpg"},
                                         NameCase{"/cards/portrait.jpeg", "portrait.jpeg"},
                                         NameCase{"/cards/Class.4.B.nef", "Class.4.B.jpg"},
                                         NameCase{"/cards/no_extension", "no_extension.jpg"},
                                         NameCase{"/cards/.hidden", ".hidden.jpg"},
                                         NameCase{"/cards/folder/", "folder.jpg"},
                                         NameCase{"/cards/\xff\xfe.cr2", "\xef\xbf\xbd\xef\xbf\xbd.jpg"},
                                         NameCase{"", "f00d.jpg"}, NameCase{"/", "f00d.jpg"},
                                         NameCase{"/cards/..", "f00d.jpg"}));

// --- Gallery sources ---------------------------------------------------------

class GallerySource : public PublishFixture {};

// The edited path doesn't exist but the call succeeds, so a wrong edit path shows up later, when
// the file is read. The RAW is really written, which proves the edit wins even where a render was
// possible.
TEST_F(GallerySource, AnEditedJpegComesFirstAndIsNotLookedAt) {
  auto r = row("p1", write_raw("IMG_0002.CR3").string());
  r.edited_jpeg_path = "/nowhere/edited.png";
  const auto source = gp::render_gallery_source_jpeg(r, gallery_src(), nullptr);
  ASSERT_TRUE(source);
  EXPECT_EQ(source.value(), fs::path("/nowhere/edited.png"));
  // The edit is returned before the output folder is created.
  EXPECT_FALSE(fs::exists(gallery_src()));
}

TEST_F(GallerySource, AJpegCaptureIsItsOwnSourceAndCreatesNoFolder) {
  // The extension is compared without regard to case, as "c.JpEg" shows. None of these files
  // exists, so the decision rests on the path alone.
  for (const std::string name : {"/nowhere/IMG_0001.JPG", "/nowhere/b.jpeg", "/nowhere/c.JpEg"}) {
    const auto source = gp::render_gallery_source_jpeg(row("p1", name), gallery_src(), nullptr);
    ASSERT_TRUE(source);
    EXPECT_EQ(source.value(), fs::path(name));
  }
  EXPECT_FALSE(fs::exists(gallery_src()));
}

TEST_F(GallerySource, ARawIsRenderedFromItsPreviewAtMost1600AtQuality85AndThenReused) {
  const auto raw = write_raw("IMG_0002.CR3");
  const auto source = gp::render_gallery_source_jpeg(row("p1", raw.string()), gallery_src(), nullptr);
  ASSERT_TRUE(source) << source.error().message();
  // The target is named after the photo id and not after the capture file.
  EXPECT_EQ(source.value(), gallery_src() / "p1.jpg");
  const auto bytes = read_text(source.value());
  const auto size = imaging::media::jpeg::read_frame_size(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(size);
  // Taking the larger side makes the check hold for landscape and portrait previews alike.
  EXPECT_EQ(std::max(size->width, size->height), 1600U);
  // The bytes are exactly the preview encoder's (quality 85) of the RAW's preview.
  auto preview = imaging::media::raw_decode::extract_raw_preview(raw, nullptr);
  ASSERT_TRUE(preview);
  auto encoded = imaging::media::previews::encode_preview_from_dynamic_image(preview.value());
  ASSERT_TRUE(encoded);
  // Comparing whole files ties the gallery render to the shared preview encoder. A size or quality
  // changed on one path alone would fail here, even if the picture looked the same.
  EXPECT_EQ(bytes, std::string(encoded->begin(), encoded->end()));
  // No temporary sibling is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(gallery_src()), fs::directory_iterator()), 1);

  const auto written = fs::last_write_time(source.value());
  // The pause gives a second write a later modification time. Without it, a rewrite within one
  // timestamp tick could pass as reuse.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto again = gp::render_gallery_source_jpeg(row("p1", raw.string()), gallery_src(), nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.value(), source.value());
  EXPECT_EQ(fs::last_write_time(again.value()), written);
  EXPECT_EQ(read_text(again.value()), bytes);
}

// Existence of the target is the whole reuse check. The RAW is present and could be rendered, but
// the text in p1.jpg is returned as it is, so a file already there has to be removed before a new
// render can take its place.
TEST_F(GallerySource, AnyExistingFileAtTheTargetIsTakenWithoutComparing) {
  fs::create_directories(gallery_src());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the render call looks for it.
  std::ofstream(gallery_src() / "p1.jpg") << "not even a JPEG";
  const auto source = gp::render_gallery_source_jpeg(row("p1", write_raw("a.cr2").string()), gallery_src(), nullptr);
  ASSERT_TRUE(source);
  EXPECT_EQ(read_text(source.value()), "not even a JPEG");
}

// The folder is made before the RAW is opened, so a failed render leaves an empty folder behind,
// with neither a partial target nor a temporary file in it.
TEST_F(GallerySource, AMissingRawFailsAfterCreatingTheFolderAndLeavesNoFile) {
  const auto source = gp::render_gallery_source_jpeg(row("p1", (captures() / "gone.cr2").string()), gallery_src(), nullptr);
  ASSERT_FALSE(source);
  EXPECT_NE(source.error().message().find("RAW file not found"), std::string::npos) << source.error().message();
  EXPECT_TRUE(fs::is_directory(gallery_src()));
  EXPECT_TRUE(fs::is_empty(gallery_src()));
}

TEST_F(GallerySource, AFolderThatCannotBeCreatedIsAFileError) {
  // The parent has to exist first, because opening an output stream doesn't create folders.
  fs::create_directories(data());
  std::ofstream(data() / "gallery-src") << "a file where the folder goes";
  const auto source = gp::render_gallery_source_jpeg(row("p1", write_raw("a.cr2").string()), gallery_src(), nullptr);
  ASSERT_FALSE(source);
  // The error is checked at both levels: the imaging kind, and the command code it maps to.
  EXPECT_EQ(source.error().kind(), errors::ImagingErrorKind::FileIo);
  EXPECT_EQ(errors::to_command_error(source.error()).code, errors::CommandErrorCode::FileSystem);
}

// Callers that ask for the same photo at once must share one render. Both halves are checked: the
// number of renders through the log, and complete contents through what each thread read.
TEST_F(GallerySource, ConcurrentRendersOfOneTargetRenderOnceAndAllReadTheWholeFile) {
  lf_test::LogCapture log;
  const auto raw = write_raw("IMG_0009.CR3");
  constexpr int k_callers = 6;
  // Sized before the threads start, so each thread writes its own element and needs no lock. A
  // failed call leaves its string empty, which the check below reports.
  std::vector<std::string> seen(k_callers);
  std::vector<std::thread> callers;
  // The index is captured by value because the loop goes on changing it while earlier threads run.
  for (int i = 0; i < k_callers; ++i)
    callers.emplace_back([&, i] {
      auto source = gp::render_gallery_source_jpeg(row("p9", raw.string()), gallery_src(), nullptr);
      if (source) seen[i] = read_text(source.value());
    });
  // All threads must finish before the log capture stops and the results are read.
  for (auto& t : callers) t.join();
  log.stop();
  // A caller that read a half-written file would hold different bytes from the first one.
  for (const auto& bytes : seen) {
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, seen[0]);
  }
  // The file looks the same after one render or six, so the renders are counted by their log
  // message.
  int renders = 0;
  for (const auto& event : log.events())
    if (event.message.find("rendering RAW gallery source JPEG for photo p9") != std::string::npos) ++renders;
  EXPECT_EQ(renders, 1);
}

// --- get_eligible_publish_photos ---------------------------------------------

class EligibleCommand : public PublishFixture {};

// The reply is compared as one string, which also pins the order of the keys and the form of the
// numbers and booleans.
TEST_F(EligibleCommand, AJpegCaptureIsListedAsItIs) {
  make_manifest();
  const auto jpeg = write_jpeg("IMG_0001.JPG");
  // The last argument is a list of SQL assignments for columns that the other arguments don't
  // cover.
  add_photo("p1", jpeg.string(), "2024-05-01T10:00:00Z", "kept", "bucket_student_id = 'S1', bucket_confidence = 'high'");
  const auto md5 = hashing::md5_base64_file(jpeg);
  ASSERT_TRUE(md5);
  EXPECT_EQ(call("get_eligible_publish_photos"),
            R"(resolved [{"photoId":"p1","sourcePath":")" + jpeg.string() + R"(","sizeBytes":)" +
                std::to_string(fs::file_size(jpeg)) +
                R"(,"studentId":"S1","manualStudentOverride":false,"filename":"IMG_0001.JPG","contentMd5":")" +
                md5.value() + R"("}])");
  // A JPEG is served from where it lies, so the command has no reason to create the render folder.
  EXPECT_FALSE(fs::exists(data() / "gallery-src"));
}

TEST_F(EligibleCommand, ARawIsRenderedOnTheFirstCallAndReusedUnchangedOnTheNext) {
  make_manifest();
  add_photo("p2", write_raw("IMG_0002.CR3").string(), "2024-05-01T10:00:00Z");
  const auto first = result("get_eligible_publish_photos");
  ASSERT_EQ(first.size(), 1U);
  const auto rendered = gallery_src() / "p2.jpg";
  EXPECT_EQ(first[0]["sourcePath"], rendered.string());
  EXPECT_EQ(first[0]["filename"], "IMG_0002.jpg");
  // Hash and size describe the rendered JPEG, the file named by sourcePath, and not the RAW.
  EXPECT_EQ(first[0]["contentMd5"], hashing::md5_base64_file(rendered).value());
  EXPECT_EQ(first[0]["sizeBytes"], fs::file_size(rendered));
  EXPECT_EQ(first[0]["studentId"], nullptr);
  const auto written = fs::last_write_time(rendered);
  const auto bytes = read_text(rendered);

  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Equality of the whole reply covers the path, size and hash, while the time and byte checks
  // below show the file itself wasn't written again.
  EXPECT_EQ(result("get_eligible_publish_photos"), first);
  EXPECT_EQ(fs::last_write_time(rendered), written);
  EXPECT_EQ(read_text(rendered), bytes);

  // An edit that came back replaces the source; the name stays the RAW's.
  const auto edited = write_jpeg("edited/IMG_0002-edit.jpg", 80, 60);
  // The earlier render p2.jpg is still on disk at this point, so the next call shows that an edit
  // goes before a cached render.
  sql("UPDATE photos SET edited_jpeg_path = '" + edited.string() + "' WHERE id = 'p2'");
  const auto after_edit = result("get_eligible_publish_photos");
  ASSERT_EQ(after_edit.size(), 1U);
  EXPECT_EQ(after_edit[0]["sourcePath"], edited.string());
  EXPECT_EQ(after_edit[0]["filename"], "IMG_0002.jpg");
  EXPECT_EQ(after_edit[0]["contentMd5"], hashing::md5_base64_file(edited).value());
}

struct StudentCase {
  // Both values are pasted into the SQL text, so a string carries its own quotes and NULL stands
  // bare.
  std::string confidence;  // SQL value
  std::string student;     // SQL value
  // The dumped JSON text, which tells the string "S7", with its quotes, from a bare null.
  std::string student_json;
  bool manual;
};

// The fixture already derives from the test base class, so the parameter comes from the interface
// class. TestWithParam would bring in that base a second time.
class EligibleStudent : public PublishFixture, public testing::WithParamInterface<StudentCase> {};

TEST_P(EligibleStudent, ManualOverrideNeedsAStudent) {
  make_manifest();
  add_photo("p1", write_jpeg("a.jpg").string(), "2024-05-01T10:00:00Z", "kept",
            "bucket_confidence = " + GetParam().confidence + ", bucket_student_id = " + GetParam().student);
  const auto listed = result("get_eligible_publish_photos");
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0]["studentId"].dump(), GetParam().student_json);
  EXPECT_EQ(listed[0]["manualStudentOverride"], GetParam().manual);
}

// The flag needs both the manual_override confidence and a student. The second row has the
// confidence alone and gives false. The last has a student with no confidence, and the student is
// still listed.
INSTANTIATE_TEST_SUITE_P(Table, EligibleStudent,
                         testing::Values(StudentCase{"'manual_override'", "'S7'", R"("S7")", true},
                                         StudentCase{"'manual_override'", "NULL", "null", false},
                                         StudentCase{"'high'", "'S7'", R"("S7")", false},
                                         StudentCase{"'unassigned'", "NULL", "null", false},
                                         StudentCase{"NULL", "'S7'", R"("S7")", false}));

TEST_F(EligibleCommand, OnlyThePublishSetInCaptureOrderAndFailingSourcesAreSkipped) {
  lf_test::LogCapture log;
  make_manifest();
  // Inserted before the earlier photo, so the expected order can come from the capture time but
  // not from insertion.
  add_photo("late", write_jpeg("late.jpg").string(), "2024-05-01T12:00:00Z");
  add_photo("early", write_jpeg("early.jpg").string(), "2024-05-01T08:00:00Z");
  add_photo("rejected", write_jpeg("r.jpg").string(), "2024-05-01T09:00:00Z", "rejected");
  add_photo("undecided", write_jpeg("u.jpg").string(), "2024-05-01T09:01:00Z", "undecided");
  add_photo("pending", write_jpeg("p.jpg").string(), "2024-05-01T09:02:00Z", "pending");
  add_photo("editor-rejected", write_jpeg("e.jpg").string(), "2024-05-01T09:03:00Z", "kept", "editor_rejected = 1");
  add_photo("published", write_jpeg("pub.jpg").string(), "2024-05-01T09:04:00Z", "kept", "gallery_photo_id = 'c-1'");
  // This photo and the next two pass the selection and fail later. A missing JPEG is its own
  // source and fails at hashing, a missing RAW fails at rendering, and a missing edit fails at
  // hashing because its path isn't checked earlier.
  add_photo("gone", (captures() / "gone.jpg").string(), "2024-05-01T09:05:00Z");
  add_photo("no-preview", (captures() / "gone.cr2").string(), "2024-05-01T09:06:00Z");
  add_photo("edit-gone", write_jpeg("eg.jpg").string(), "2024-05-01T09:07:00Z", "kept",
            "edited_jpeg_path = '" + (captures() / "deleted-edit.jpg").string() + "'");
  std::vector<std::string> ids;
  for (const auto& photo : result("get_eligible_publish_photos")) ids.push_back(photo["photoId"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"early", "late"}));

  // The cloud id cleared, the photo is offered again.
  sql("UPDATE photos SET gallery_photo_id = NULL WHERE id = 'published'");
  ids.clear();
  for (const auto& photo : result("get_eligible_publish_photos")) ids.push_back(photo["photoId"]);
  // Captured at 09:04, the photo returns between 08:00 and 12:00 and not at the end of the list.
  EXPECT_EQ(ids, (std::vector<std::string>{"early", "published", "late"}));
  log.stop();

  std::vector<std::string> warnings;
  // The search for the end of the prefix starts at offset 22, so an earlier bracket isn't taken
  // for it. Adding 2 drops the bracket and the space.
  for (const auto& e : log.file_lines())
    if (e.find("[imaging::gallery_publish][WARN]") != std::string::npos) warnings.push_back(e.substr(e.find("] ", 22) + 2));
  // Three photos fail in each of the two calls, which makes six. The first three come from the
  // first call, in capture order.
  ASSERT_EQ(warnings.size(), 6U);
  // rfind from position 0 tests for a prefix, so text after "skipping" doesn't matter.
  EXPECT_EQ(warnings[0].rfind("hashing source JPEG failed for photo gone at " + (captures() / "gone.jpg").string() +
                                  ": No such file or directory; skipping",
                              0),
            0U)
      << warnings[0];
  EXPECT_EQ(warnings[1].rfind("gallery source JPEG render failed for photo no-preview (" +
                                  (captures() / "gone.cr2").string() + "): File I/O error: RAW file not found: " +
                                  (captures() / "gone.cr2").string() + "; skipping",
                              0),
            0U)
      << warnings[1];
  EXPECT_EQ(warnings[2].rfind("hashing source JPEG failed for photo edit-gone at ", 0), 0U) << warnings[2];
  // The figure of 3 belongs to the second call and counts the photos returned, not the six that
  // were selected before the sources were read.
  bool counted = false;
  for (const auto& line : log.file_lines())
    counted = counted || line.find("get_eligible_publish_photos: 3 eligible photos for engagement eng-1") !=
                             std::string::npos;
  EXPECT_TRUE(counted);
}

// Having nothing to publish is a normal answer and not an error, and the count is logged for it
// too.
TEST_F(EligibleCommand, AnEngagementWithoutEligiblePhotosRepliesAnEmptyList) {
  lf_test::LogCapture log;
  make_manifest();
  add_photo("r", write_jpeg("r.jpg").string(), "2024-05-01T09:00:00Z", "rejected");
  EXPECT_EQ(call("get_eligible_publish_photos"), "resolved []");
  log.stop();
  bool counted = false;
  for (const auto& line : log.file_lines())
    counted = counted || line.find("[imaging::gallery_publish][INFO] get_eligible_publish_photos: 0 eligible photos "
                                   "for engagement eng-1") != std::string::npos;
  EXPECT_TRUE(counted);
}

TEST_F(EligibleCommand, AFolderWithoutAManifestOrABadIdIsNotAnEngagement) {
  fs::create_directories(data() / "sessions" / "eng-1");
  EXPECT_EQ(call("get_eligible_publish_photos"),
            R"(rejected {"code":"engagement_not_found","message":"no session manifest for engagement eng-1"})");
  // Looking for the manifest must not create one, or the next call would take the bare folder for
  // an engagement.
  EXPECT_FALSE(fs::exists(manifest_path()));
  // The id is refused for its form. The code is the same as for a missing manifest, so the message
  // alone tells the two apart.
  EXPECT_EQ(call("get_eligible_publish_photos", R"({"engagementId":"../eng-1"})"),
            R"(rejected {"code":"engagement_not_found","message":"invalid engagement id: not a single path segment"})");
  // A missing argument is rejected with a plain string, while the errors above are objects with a
  // code and a message.
  EXPECT_EQ(call("get_eligible_publish_photos", R"({})"),
            R"(rejected "invalid args `engagementId` for command `get_eligible_publish_photos`: command )"
            R"(get_eligible_publish_photos missing required key engagementId")");
}

}  // namespace
