/*
 * Files are put into an engagement's inbox folder and handled, and then the manifest row, the copy
 * in the edited folder, the events sent and the log lines are compared with what the delivery
 * should have caused. The fixture's handle() resolves the engagement from the path first and
 * passes the id and the edited folder it gets on to handle_inbox_jpeg. Calls within one test share
 * the manifest and the file memory, so delivering a file twice shows what is recognised and
 * skipped. Placing a path and choosing between candidate rows are also tested directly, without an
 * image.
 */
#include "imaging/edit_bridge/reattach.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <webp/encode.h>

#include <functional>
#include <string>
#include <vector>

#include "hashing/file_hash.hpp"
#include "imaging/edit_bridge/edited_copy.hpp"
#include "imaging/edit_bridge/inbox_fixture.hpp"
#include "imaging/media/image_decode.hpp"
#include "logging/log_capture.hpp"

namespace imaging::edit_bridge::reattach {
namespace {

using namespace testing_inbox;
using cache::manifest::PhotoRow;

// GoogleTest builds a new fixture object for each test, so no rows, events or remembered files
// carry over from one test to the next.
class Reattach : public testing::Test {
 protected:
  // Handles `name` in eng-1's inbox folder and returns the error text, or "".
  std::string handle(const std::string& name, const std::string& engagement = "eng-1") {
    const auto context = fx_.ctx();
    lib::AppEventSink<lib::Event::BridgeInboxEvent> sink(fx_.app());
    const auto path = context.inbox_root / engagement / name;
    const auto folder = resolve_engagement(context, path);
    // A text of its own, so that a test expecting "" cannot pass when the path was never placed
    // and nothing was handled.
    if (!folder) return "not placed";
    const auto done = handle_inbox_jpeg(context, sink, folder->engagement_id, folder->edited_folder, path, files_);
    return done ? "" : done.error().message();
  }
  // Events are compared as text, so the keys must stand in exactly this order. An empty photo id
  // becomes a bare null, not an empty string in quotes.
  std::string event(const std::string& kind, const std::string& name, const std::string& photo) const {
    return R"({"engagementId":"eng-1","filename":")" + name + R"(","kind":")" + kind + R"(","photoId":)" +
           (photo.empty() ? "null" : "\"" + photo + "\"") + "}";
  }

  InboxFixture fx_;
  // Kept outside handle() so that it lasts over several calls in one test; a new memory for each
  // call would make every delivery look like the first.
  InboxFileMemory files_;
};

TEST_F(Reattach, FirstEditIsCopiedRecordedAndRendered) {
  fx_.add({{"p1", "IMG_0001"}});
  // The row says IMG_0001 and the file img_0001.JPG, so the match has to ignore case in both the
  // stem and the extension.
  write_bytes(fx_.folder() / "img_0001.JPG", jpeg_bytes());
  lf_test::LogCapture capture;
  EXPECT_EQ(handle("img_0001.JPG"), "");
  capture.stop();

  EXPECT_EQ(fx_.inbox_events(), (std::vector<std::string>{event("processing", "img_0001.JPG", "p1"),
                                                          event("reattached", "img_0001.JPG", "p1")}));
  const auto copy = fx_.edited() / "p1.jpg";
  // A file that is already a JPEG is copied byte for byte, not encoded again.
  EXPECT_EQ(test_support::read_file(copy), test_support::read_file(fx_.folder() / "img_0001.JPG"));
  EXPECT_EQ(fx_.column("status", "p1"), "edited");
  EXPECT_EQ(fx_.column("edited_jpeg_path", "p1"), copy.string());
  // The preview is filed under the hash of the copy, in a folder named after its first two digits:
  // a hash starting ab12 gives previews/ab/ab12….jpg.
  const auto sha = hashing::sha256_file(copy).value();
  EXPECT_EQ(fx_.column("edited_preview_path", "p1"),
            (fx_.data() / "previews" / sha.substr(0, 2) / (sha + ".jpg")).string());
  EXPECT_TRUE(fs::exists(fx_.column("edited_thumbnail_path", "p1")));
  EXPECT_EQ(fx_.column("thumbnail_path", "p1"), "/t.jpg");  // the unedited derivatives stay
  EXPECT_EQ(count_containing(capture.file_lines(), "reattached img_0001 -> p1 in "), 1);
  EXPECT_EQ(count_containing(capture.file_lines(), "set_path="), 1);
}

TEST_F(Reattach, TheSameFileAgainIsANoOpWithoutEvents) {
  fx_.add({{"p1", "IMG_0001"}});
  write_bytes(fx_.folder() / "IMG_0001.jpg", jpeg_bytes());
  ASSERT_EQ(handle("IMG_0001.jpg"), "");
  // Read between the two deliveries; if it is the same afterwards, the second one did not write
  // the row.
  const auto updated = fx_.column("updated_at", "p1");
  lf_test::LogCapture capture;
  EXPECT_EQ(handle("IMG_0001.jpg"), "");
  capture.stop();
  // Two is the processing and reattached pair of the first delivery; the second adds none.
  EXPECT_EQ(fx_.inbox_events().size(), 2U);
  EXPECT_EQ(fx_.column("updated_at", "p1"), updated);
  const auto sha = hashing::sha256_file(fx_.folder() / "IMG_0001.jpg").value();
  // The log shows only the first 12 digits of the hash.
  EXPECT_EQ(count_containing(capture.file_lines(),
                             "inbox JPEG for p1 unchanged (sha " + sha.substr(0, 12) + "); skipped reattach in "),
            1);
}

TEST_F(Reattach, UnmatchedStemsChangeNothing) {
  // Only an ingested photo has the stem: it was never sent, so it is no match.
  fx_.add({{"p1", "IMG_0001", "ingested"}, {"p2", "IMG_0002"}});
  write_bytes(fx_.folder() / "IMG_0001.jpg", jpeg_bytes());
  write_bytes(fx_.folder() / "OTHER.jpg", jpeg_bytes());
  lf_test::LogCapture capture;
  EXPECT_EQ(handle("IMG_0001.jpg"), "");
  EXPECT_EQ(handle("OTHER.jpg"), "");
  capture.stop();
  EXPECT_EQ(fx_.inbox_events(), (std::vector<std::string>{event("unmatched", "IMG_0001.jpg", ""),
                                                          event("unmatched", "OTHER.jpg", "")}));
  // The two counts tell the reasons apart: rows counts those with the stem, cand those that may
  // take an edit. IMG_0001 has a row that was never exported, so 1 and 0; OTHER has no row at all,
  // so 0 and 0.
  EXPECT_EQ(count_containing(capture.file_lines(), "[rows=1 cand=0])"), 1);
  EXPECT_EQ(count_containing(capture.file_lines(), "[rows=0 cand=0])"), 1);
  EXPECT_EQ(count_containing(capture.file_lines(), "no manifest row matches export stem 'OTHER' for "), 1);
  EXPECT_EQ(fx_.column("status", "p1"), "ingested");
  EXPECT_FALSE(fs::exists(fx_.edited() / "p1.jpg"));
}

// The copy already equals the inbox file and the status is already edited, but this row has no
// preview path. Equal bytes alone therefore must not count as done: the edit is handled again and
// the variants are recorded.
TEST_F(Reattach, AStrandedCopyIsReconciled) {
  fx_.add({{"p1", "IMG_0001", "edited"}});
  write_bytes(fx_.folder() / "IMG_0001.jpg", jpeg_bytes());
  fs::create_directories(fx_.edited());
  fs::copy_file(fx_.folder() / "IMG_0001.jpg", fx_.edited() / "p1.jpg");
  fx_.sql("UPDATE photos SET edited_jpeg_path = '" + (fx_.edited() / "p1.jpg").string() +
          "', edited_thumbnail_path = '/old-thumb.jpg' WHERE id = 'p1';");
  lf_test::LogCapture capture;
  EXPECT_EQ(handle("IMG_0001.jpg"), "");
  capture.stop();
  EXPECT_EQ(fx_.inbox_events(), (std::vector<std::string>{event("processing", "IMG_0001.jpg", "p1"),
                                                          event("reattached", "IMG_0001.jpg", "p1")}));
  EXPECT_NE(fx_.column("edited_preview_path", "p1"), "");
  // The old thumbnail path must be replaced as well, not just the missing preview filled in.
  EXPECT_NE(fx_.column("edited_thumbnail_path", "p1"), "/old-thumb.jpg");
  EXPECT_EQ(count_containing(capture.file_lines(), "reconciled stranded edit IMG_0001 -> p1 (status was Edited) in "),
            1);
}

TEST_F(Reattach, AChangedEditOfAnUploadedPhotoIsEditedAgain) {
  fx_.add({{"p1", "IMG_0001"}});
  // The two deliveries differ in size, 64x48 and then 80x60, so their bytes and hashes differ and
  // the second is not taken for a repeat.
  write_bytes(fx_.folder() / "IMG_0001.jpg", jpeg_bytes(64, 48));
  ASSERT_EQ(handle("IMG_0001.jpg"), "");
  const auto first_preview = fx_.column("edited_preview_path", "p1");
  // Set directly in the database to stand for an upload that took place between the two edits.
  fx_.sql("UPDATE photos SET status = 'uploaded' WHERE id = 'p1';");
  write_bytes(fx_.folder() / "IMG_0001.jpg", jpeg_bytes(80, 60));
  EXPECT_EQ(handle("IMG_0001.jpg"), "");
  EXPECT_EQ(fx_.column("status", "p1"), "edited");
  EXPECT_EQ(test_support::read_file(fx_.edited() / "p1.jpg"), test_support::read_file(fx_.folder() / "IMG_0001.jpg"));
  // Preview paths come from the content hash, so the new edit gets a new path and cannot overwrite
  // the first file.
  EXPECT_NE(fx_.column("edited_preview_path", "p1"), first_preview);
  EXPECT_TRUE(fs::exists(first_preview));  // earlier derivatives stay on disk
  // Two deliveries with two events each.
  EXPECT_EQ(fx_.inbox_events().size(), 4U);
}

TEST_F(Reattach, AWebpEditIsStoredAsAJpegAndItsReplayIsANoOp) {
  fx_.add({{"p1", "IMG_0001"}});
  // A flat grey image of 32 x 24 pixels with 3 bytes each, 2304 bytes in all.
  media::Image image{32, 24, 3, std::vector<std::uint8_t>(32 * 24 * 3, 200)};
  std::uint8_t* encoded = nullptr;
  // The fourth argument is the length of a row in bytes, 32 * 3 = 96. The encoder allocates the
  // output itself and returns 0 when it fails.
  const auto size = WebPEncodeLosslessRGB(image.pixels.data(), 32, 24, 32 * 3, &encoded);
  ASSERT_GT(size, 0U);
  write_bytes(fx_.folder() / "IMG_0001.WebP", std::vector<std::uint8_t>(encoded, encoded + size));
  // The buffer belongs to the WebP library and must go back through its own function; the vector
  // above already holds a copy.
  WebPFree(encoded);

  ASSERT_EQ(handle("IMG_0001.WebP"), "");
  const auto copy = fx_.edited() / "p1.jpg";
  const auto bytes = test_support::read_file(copy);
  const auto decoded = media::jpeg::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded.value().frame, (media::Size{32, 24}));
  // The copy has been encoded again, so its hash says nothing about the WebP it came from. The
  // hash of the delivered file is kept beside it, as one line ending in a newline.
  EXPECT_EQ(test_support::read_file(edited_copy::source_record_path(copy)),
            hashing::sha256_file(fx_.folder() / "IMG_0001.WebP").value() + "\n");

  // Delivered again: recognised by the record although the copy's bytes differ.
  const auto updated = fx_.column("updated_at", "p1");
  ASSERT_EQ(handle("IMG_0001.WebP"), "");
  EXPECT_EQ(fx_.inbox_events().size(), 2U);
  EXPECT_EQ(fx_.column("updated_at", "p1"), updated);
}

TEST_F(Reattach, ARenderingFailureStillReattaches) {
  fx_.add({{"p1", "IMG_0001"}});
  write_bytes(fx_.folder() / "IMG_0001.jpg", jpeg_bytes());
  write_bytes(fx_.data() / "thumbnails", {'x'});  // a file where the thumbnails' folder belongs
  lf_test::LogCapture capture;
  // A failed rendering is logged but not returned as an error, so the edit itself still counts.
  EXPECT_EQ(handle("IMG_0001.jpg"), "");
  capture.stop();
  EXPECT_EQ(fx_.inbox_events().back(), event("reattached", "IMG_0001.jpg", "p1"));
  EXPECT_EQ(fx_.column("status", "p1"), "edited");
  // Only the thumbnails' folder is blocked, yet the preview path stays empty too.
  EXPECT_EQ(fx_.column("edited_preview_path", "p1"), "");
  EXPECT_EQ(count_containing(capture.file_lines(), "edited variant generation failed for " +
                                                       (fx_.edited() / "p1.jpg").string() + " (p1): "),
            1);
}

// An engagement without a manifest is no error for the caller; the file is passed over and no
// event is sent.
TEST_F(Reattach, AnEngagementWithoutManifestIsSkipped) {
  write_bytes(fx_.folder("eng-2") / "IMG_0001.jpg", jpeg_bytes());
  EXPECT_EQ(handle("IMG_0001.jpg", "eng-2"), "");
  EXPECT_TRUE(fx_.inbox_events().empty());
}

// A file under an exported photo's stem that is not a whole image, read
// through a link or not a plain file: the photo is left as it was.
struct NotAnEdit {
  std::string name;  // the test id
  std::string file;  // under eng-1's inbox folder
  // Puts the file, link, folder or pipe at the given path. Nothing is there beforehand, so each
  // function also has to see to the parent folder.
  std::function<void(const InboxFixture&, const fs::path&)> make;
  std::string reason;  // how the warning ends
};

// GoogleTest finds this through the argument's namespace. It prints the case's name where the
// default would dump the bytes of the struct.
void PrintTo(const NotAnEdit& c, std::ostream* out) { *out << c.name; }

// Takes its own copy, so the caller's bytes stay whole. A size above the current length would add
// zeros instead of cutting.
std::vector<std::uint8_t> head(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Each case is built so that one reason alone applies. The linked files are valid JPEGs, so only
// the link can refuse them. The text begins with 'n' and 'o', the bytes 0x6e and 0x6f named in its
// message. The huge case is a small file whose header claims 65500 x 65500, over four billion
// pixels, so it has to be refused from the claimed size and not after decoding.
const std::vector<NotAnEdit> k_not_edits = {
    {"LinkToAFileOutside", "IMG_0001.jpg",
     [](const InboxFixture& fx, const fs::path& path) {
       write_bytes(fx.data() / "private" / "secret.jpg", jpeg_bytes());
       // Creating a link does not create the folders above it.
       fs::create_directories(path.parent_path());
       fs::create_symlink(fx.data() / "private" / "secret.jpg", path);
     },
     "it is a symbolic link"},
    {"LinkedFolder", "sub/IMG_0001.jpg",
     [](const InboxFixture& fx, const fs::path& path) {
       write_bytes(fx.data() / "private" / "IMG_0001.jpg", jpeg_bytes());
       // Only the folder above sub is made, because sub itself becomes the link and creating a
       // link fails where something already exists. The image behind it is a plain file, so
       // checking the last part of the path alone would miss this.
       fs::create_directories(path.parent_path().parent_path());
       fs::create_symlink(fx.data() / "private", path.parent_path());
     },
     "the folder sub on its way is a symbolic link"},
    {"TextFile", "IMG_0001.jpg",
     [](const InboxFixture&, const fs::path& path) { write_bytes(path, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i'}); },
     "it is not a whole image: Not a JPEG file: starts with 0x6e 0x6f"},
    {"TruncatedJpeg", "IMG_0001.jpg",
     [](const InboxFixture&, const fs::path& path) {
       const auto whole = jpeg_bytes(160, 120);
       // Half the file keeps the JPEG start marker but loses the end marker, like a file the
       // editor is still writing.
       write_bytes(path, head(whole, whole.size() / 2));
     },
     "it is not a whole image: JPEG data ends before its end-of-image marker"},
    {"JpegClaimingAHugeSize", "IMG_0001.jpg",
     [](const InboxFixture&, const fs::path& path) { write_bytes(path, test_support::camera::jpeg_claiming(jpeg_bytes(), 65500, 65500)); },
     "it is not a whole image: image of 65500x65500 exceeds the memory limit"},
    {"Folder", "IMG_0001.jpg", [](const InboxFixture&, const fs::path& path) { fs::create_directories(path); },
     "it is not a regular file"},
    {"Pipe", "IMG_0001.jpg",
     [](const InboxFixture&, const fs::path& path) {
       fs::create_directories(path.parent_path());
       // An ordinary open for reading waits on a pipe that has no writer, so a handler that opened
       // it that way would hang here. A failed assertion leaves only this function, and the test
       // body goes on.
       ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
     },
     "it is not a regular file"},
};

// Reattach is already a test class, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class RefusedEdit : public Reattach, public testing::WithParamInterface<NotAnEdit> {};

TEST_P(RefusedEdit, LeavesThePhotoAsItWasAndNamesTheFile) {
  fx_.add({{"p1", "IMG_0001"}});
  const auto path = fx_.ctx().inbox_root / "eng-1" / GetParam().file;
  // Runs before the capture starts, so just the handler's own lines are counted.
  GetParam().make(fx_, path);
  lf_test::LogCapture capture;
  // Refusing a file is not an error for the caller; the reason goes to the log.
  EXPECT_EQ(handle(GetParam().file), "");
  capture.stop();
  // Not even a processing event is sent, so the check has to come before the edit is announced.
  EXPECT_TRUE(fx_.inbox_events().empty());
  EXPECT_EQ(fx_.column("status", "p1"), "exported_for_editor");
  EXPECT_EQ(fx_.column("edited_jpeg_path", "p1"), "");
  EXPECT_FALSE(fs::exists(fx_.edited() / "p1.jpg"));
  EXPECT_EQ(count_containing(capture.file_lines(),
                             "inbox file " + path.string() + " not taken as an edit: " + GetParam().reason),
            1);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedEdit, testing::ValuesIn(k_not_edits),
                         [](const auto& info) { return info.param.name; });

TEST_F(Reattach, ARefusedFileIsReadAgainOnlyOnceItChanged) {
  fx_.add({{"p1", "IMG_0001"}});
  const auto whole = jpeg_bytes(160, 120);
  const auto path = fx_.folder() / "IMG_0001.jpg";
  write_bytes(path, head(whole, whole.size() / 2));
  lf_test::LogCapture capture;
  ASSERT_EQ(handle("IMG_0001.jpg"), "");
  ASSERT_EQ(handle("IMG_0001.jpg"), "");
  // The second call finds the refused file unchanged in the memory and does not read it again,
  // which also keeps its warning from being repeated.
  EXPECT_EQ(files_.reads(), 1U);
  EXPECT_TRUE(fx_.inbox_events().empty());

  write_bytes(path, whole);  // the editor has finished writing it
  ASSERT_EQ(handle("IMG_0001.jpg"), "");
  capture.stop();
  EXPECT_EQ(files_.reads(), 2U);
  // One warning over all three calls: the first gives it, the second is skipped and the third
  // succeeds.
  EXPECT_EQ(count_containing(capture.file_lines(), " not taken as an edit: "), 1);
  EXPECT_EQ(fx_.inbox_events(), (std::vector<std::string>{event("processing", "IMG_0001.jpg", "p1"),
                                                          event("reattached", "IMG_0001.jpg", "p1")}));
  EXPECT_EQ(test_support::read_file(fx_.edited() / "p1.jpg"), test_support::read_file(path));
}

TEST(ResolveEngagement, PlacesOnlyFilesUnderAnEngagementFolder) {
  InboxFixture fx;
  const auto ctx = fx.ctx();
  const auto root = ctx.inbox_root;
  const struct {
    fs::path path;
    // Empty when the path must not be placed.
    std::string expected;
  } cases[] = {
      {root / "eng-1" / "IMG_0001.JPG", "eng-1"},
      {root / "eng-1" / "sub" / "IMG_0001.jpg", "eng-1"},
      {root / "IMG_0001.jpg", ""},
      {root / "bad id" / "IMG_0001.jpg", ""},
      {root / "a..b" / "x.jpg", ""},
      {root.parent_path() / "outbox" / "eng-1" / "x.jpg", ""},
      {root, ""},
  };
  // The engagement is the first folder below the root, so a file in eng-1/sub still belongs to
  // eng-1. A file directly in the root has no such folder, and names such as "bad id" and "a..b"
  // are not accepted as ids.
  for (const auto& c : cases) {
    const auto placed = resolve_engagement(ctx, c.path);
    EXPECT_EQ(placed ? placed->engagement_id : "", c.expected) << c.path;
    if (placed) {
      // The edited folder must exist on return, so that the caller can copy into it at once.
      EXPECT_TRUE(fs::is_directory(placed->edited_folder));
    }
  }
}

TEST(ChooseCandidate, StemCaseAndSerialsDecide) {
  PhotoRow a, b, c;
  a.id = "a", a.capture_time = "2024-05-01T10:00:02Z", a.camera_serial = "S1";
  b.id = "b", b.capture_time = "2024-05-01T10:00:01Z", b.camera_serial = "S2";
  c.id = "c", c.capture_time = "2024-05-01T10:00:01Z";
  // The serial outweighs the time: a was taken last of the three and still wins.
  EXPECT_EQ(disambiguate_by_serial({a, b, c}, std::string("S1"))->id, "a");
  EXPECT_EQ(disambiguate_by_serial({a, b, c}, std::string("S9"))->id, "b");  // earliest time, first of equals
  // b and c share the earliest time, so swapping them in the list changes the winner from b to c.
  EXPECT_EQ(disambiguate_by_serial({a, c, b}, std::nullopt)->id, "c");
  EXPECT_FALSE(disambiguate_by_serial({}, std::string("S1")));

  a.status = cache::manifest::PhotoStatus::ExportedForEditor;
  a.export_filename = "IMG_0001";
  EXPECT_TRUE(matches_export_stem(a, "img_0001"));
  // The whole stem has to match; one that merely begins with the export name does not.
  EXPECT_FALSE(matches_export_stem(a, "IMG_00011"));
  // The name still matches, so the status alone turns the row down.
  a.status = cache::manifest::PhotoStatus::Ingested;
  EXPECT_FALSE(matches_export_stem(a, "IMG_0001"));
}

TEST_F(Reattach, TwoCandidatesAreToldApartByTheImagesSerial) {
  // Each row gives id, export name, status, capture time and camera serial. p1 is five seconds
  // earlier, so falling back to the time would choose it; p2 can only win through the serial in
  // the image's EXIF data.
  fx_.add({{"p1", "IMG_0001", "exported_for_editor", "2024-05-01T10:00:00Z", "OTHER"},
           {"p2", "IMG_0001", "exported_for_editor", "2024-05-01T10:00:05Z", "qx7730042"}});
  write_bytes(fx_.folder() / "IMG_0001.jpg",
              test_support::camera::jpeg(64, 48, test_support::camera::exif_tiff(test_support::camera::typical_exif())));
  EXPECT_EQ(handle("IMG_0001.jpg"), "");
  EXPECT_EQ(fx_.column("status", "p2"), "edited");
  EXPECT_EQ(fx_.column("status", "p1"), "exported_for_editor");
}

}  // namespace
}  // namespace imaging::edit_bridge::reattach
