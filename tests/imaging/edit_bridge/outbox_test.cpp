/*
 * Runs the send and resend commands against a session manifest and staging files in a temporary
 * folder, then checks the outbox folder, the photo rows and the progress events. A case writes
 * staging files, adds rows for them, sends, and compares the outcome as text. Adding a row does
 * not create its file, which is how a missing original is set up. The rule that derives a
 * destination name is also called directly, with names that are awkward to create on disk.
 */
#include "imaging/edit_bridge/outbox.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "lib/dispatch_probe.hpp"
#include "logging/log_capture.hpp"
#include "support/app_fixture.hpp"
#include "support/manifest_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace imaging::edit_bridge::outbox {
namespace {

namespace fs = std::filesystem;
namespace manifest = cache::manifest;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives 0 when the file cannot be examined, so two missing files compare as equal and fail a check
// that they differ.
ino_t inode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The defaults describe a photo that a send picks up: kept, ingested and without a rating. Cases
// fill the fields by position, so their order matters.
struct Photo {
  std::string id;
  std::string file;  // name in the staging folder
  std::string decision = "kept";
  std::string status = "ingested";
  std::string rating = "NULL";  // SQL literal
  manifest::IngestMode mode = manifest::IngestMode::Copy;
};

class Outbox : public testing::Test {
 protected:
  // The app is optional because its config has to hold the emitter first. Member initialisers run
  // before this body, so emitter_ is already set.
  Outbox() {
    lib::AppConfig config;
    config.emitter = emitter_;
    app_.emplace(test_support::app_at(data(), config));
  }

  fs::path data() const { return dir_.path() / "data"; }
  fs::path staging() const { return dir_.path() / "staging"; }
  fs::path outbox_root() const { return data() / "edit-bridge" / "outbox"; }
  fs::path folder() const { return outbox_root() / "eng-1"; }
  fs::path manifest_path() const { return data() / "sessions" / "eng-1" / "manifest.sqlite"; }

  /// Inserts the photos in capture order; a photo's file holds its id.
  void add(const std::vector<Photo>& photos) {
    fs::create_directories(manifest_path().parent_path());
    auto opened = manifest::Manifest::open(manifest_path());
    ASSERT_TRUE(opened);
    for (const auto& photo : photos) {
      // count_ supplies the last digit of the seconds and carries on across calls, giving
      // 10:00:00, 10:00:01 and so on. The times stay well formed and in order for up to ten photos
      // in one case.
      const manifest::NewPhotoRow row{photo.id, "eng-1", (staging() / photo.file).string(), "/t.jpg", "/p.jpg",
                                      "2024-05-01T10:00:0" + std::to_string(count_++) + "Z", std::nullopt, "{}",
                                      std::nullopt, photo.mode};
      ASSERT_TRUE(manifest::photos::insert_photo(*opened, row));
      // Decision, status and rating are not part of the inserted row, so they are set afterwards.
      // The rating goes in unquoted, so that NULL and numbers keep their SQL meaning.
      test_support::execute_sql(manifest_path(), "UPDATE photos SET cull_decision = '" + photo.decision +
                                                     "', status = '" + photo.status + "', xmp_rating = " +
                                                     photo.rating + " WHERE id = '" + photo.id + "';");
    }
  }
  // The name is pasted in as an SQL expression, so one call can join several columns into one
  // text.
  std::string column(const std::string& name, const std::string& id) const {
    return test_support::query_text(manifest_path(), "SELECT " + name + " FROM photos WHERE id = '" + id + "'");
  }

  // An empty root stands for the fixture's own outbox. The names must be valid JSON, because
  // parsing throws otherwise.
  std::string call(const std::string& command, const std::string& names = "{}",
                   const std::string& engagement = "eng-1", const std::string& root = "") const {
    const auto args = nlohmann::ordered_json{{"engagementId", engagement},
                                             {"editorOutboxRoot", root.empty() ? outbox_root().string() : root},
                                             {"exportNames", nlohmann::ordered_json::parse(names)}};
    return test_support::describe(test_support::call_command(*app_, command, args.dump()));
  }
  std::string send(const std::string& names = "{}") const { return call("edit_bridge_send_session", names); }
  std::string resend(const std::string& names = "{}") const { return call("edit_bridge_resend_session", names); }

  // Keeps the payloads of the progress event in the order they were emitted and drops other
  // events.
  std::vector<std::string> progress() const {
    std::vector<std::string> out;
    for (const auto& [name, payload] : emitter_->events())
      if (name == "bridge-send-progress") out.push_back(payload);
    return out;
  }

  test_support::TempDir dir_;
  std::shared_ptr<test_support::RecordingEmitter> emitter_ = std::make_shared<test_support::RecordingEmitter>();
  std::optional<lib::AppHandle> app_;
  int count_ = 0;
};

TEST_F(Outbox, NothingSelectedStillMakesTheFolder) {
  // One photo is rejected and the other is kept but already edited, so neither qualifies.
  add({{"p1", "a.CR3", "rejected"}, {"p2", "b.CR3", "kept", "edited"}});
  lf_test::LogCapture capture;
  EXPECT_EQ(send(), "resolved 0");
  capture.stop();
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_TRUE(progress().empty());
  // A line adds 1 for either ending, so the total of 2 stands for the opening line and the closing
  // one.
  int lines = 0;
  for (const auto& line : capture.file_lines())
    lines += line.ends_with("exporting 0 kept photos to " + folder().string()) +
             line.ends_with("outbox export complete: 0/0 photos sent");
  EXPECT_EQ(lines, 2);
}

TEST_F(Outbox, RefusalsOfTheWholeCommand) {
  add({{"p1", "a.CR3"}});
  // The bad stem belongs to an id that is not in the session, and still the whole command is
  // refused before the session's outbox folder is made.
  EXPECT_EQ(send(R"({"not-selected":"bad..stem"})"),
            R"(rejected {"code":"file_system","message":"Failed to resolve path: invalid export stem"})");
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_EQ(call("edit_bridge_send_session", "{}", "eng/../x"),
            R"(rejected {"code":"engagement_not_found","message":"invalid engagement id: not a single path segment"})");
  EXPECT_EQ(call("edit_bridge_send_session", "{}", "eng-2"),
            R"(rejected {"code":"engagement_not_found","message":"no session manifest for engagement eng-2"})");
  // This root exists but is the parent of the data folder, so being a real folder is not enough.
  EXPECT_EQ(call("edit_bridge_send_session", "{}", "eng-1", dir_.path().string()),
            R"(rejected {"code":"path_not_allowed","message":"Path is not under an allowed root"})");
  EXPECT_EQ(column("status", "p1"), "ingested");
}

TEST_F(Outbox, ExportNamesFollowTheStemsAndTheStagingExtensions) {
  write(staging() / "IMG_0001.CR3", "p1");
  write(staging() / "0002", "p2");
  write(staging() / "IMG_0003.JPG", "p3");
  // The rows cover a stem with an extension, a stem for a file without one, no stem at all, and a
  // stem for a photo that is already edited and so not sent.
  add({{"p1", "IMG_0001.CR3"}, {"p2", "0002"}, {"p3", "IMG_0003.JPG"}, {"p4", "x.CR3", "kept", "edited"}});
  EXPECT_EQ(send(R"({"p1":"Class-4B__Ada__001","p2":"T","p4":"Z"})"), "resolved 3");
  EXPECT_EQ(read(folder() / "Class-4B__Ada__001.CR3"), "p1");
  EXPECT_TRUE(fs::exists(folder() / "Class-4B__Ada__001.xmp"));
  EXPECT_EQ(read(folder() / "T"), "p2");
  EXPECT_TRUE(fs::exists(folder() / "T.xmp"));
  EXPECT_EQ(read(folder() / "IMG_0003.JPG"), "p3");
  EXPECT_TRUE(fs::exists(folder() / "IMG_0003.xmp"));
  // The total counts the photos selected, 3 of the 4 rows, and the file name is the one used in
  // the outbox.
  EXPECT_EQ(progress(), (std::vector<std::string>{R"({"current":1,"total":3,"filename":"Class-4B__Ada__001.CR3"})",
                                                  R"({"current":2,"total":3,"filename":"T"})",
                                                  R"({"current":3,"total":3,"filename":"IMG_0003.JPG"})"}));
  // The manifest keeps the stem without its extension. It stays NULL for a photo sent under its
  // own name, shown here as "-".
  EXPECT_EQ(column("status || '|' || coalesce(export_filename, '-')", "p1"), "exported_for_editor|Class-4B__Ada__001");
  EXPECT_EQ(column("status || '|' || coalesce(export_filename, '-')", "p3"), "exported_for_editor|-");
  EXPECT_EQ(column("status || '|' || coalesce(export_filename, '-')", "p4"), "edited|-");
  EXPECT_FALSE(fs::exists(folder() / "Z.CR3"));
}

TEST_F(Outbox, RatingsBecomeSidecarRatings) {
  struct Case {
    std::string rating;
    std::string expected;  // the outbox sidecar's rating, or "not sent"
  };
  // No rating and 1099511627776, which is 2 to the power of 40 and too big for 32 bits, both
  // become 5. The values -1 and 3 pass through, while 0 and 6 keep the photo from being sent,
  // leaving 4 of 6.
  const std::vector<Case> cases = {{"NULL", "5"}, {"1099511627776", "5"}, {"-1", "-1"}, {"3", "3"},
                                   {"0", "not sent"}, {"6", "not sent"}};
  std::vector<Photo> photos;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto id = "p" + std::to_string(i);
    write(staging() / (id + ".CR3"), id);
    photos.push_back({id, id + ".CR3", "kept", "ingested", cases[i].rating});
  }
  add(photos);
  EXPECT_EQ(send(), "resolved 4");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto id = "p" + std::to_string(i);
    const auto sidecar = folder() / (id + ".xmp");
    // When the rating is not found, this yields the whole sidecar, so the failure message shows
    // what was written instead.
    const auto got = !fs::exists(folder() / (id + ".CR3")) ? std::string("not sent")
                     : has(read(sidecar), "<xmp:Rating>" + cases[i].expected + "</xmp:Rating>") ? cases[i].expected
                                                                                       : read(sidecar);
    EXPECT_EQ(got, cases[i].expected) << "rating " << cases[i].rating;
    EXPECT_EQ(column("status", id), cases[i].expected == "not sent" ? "ingested" : "exported_for_editor");
  }
}

TEST_F(Outbox, ExistingDestinationsAreKeptAndStillCount) {
  write(staging() / "a" / "IMG.CR3", "first");
  write(staging() / "b" / "IMG.CR3", "second");
  // Both photos want the name IMG.CR3. The earlier one gets it; the later one does not overwrite
  // it, yet is counted and marked as exported.
  add({{"p1", "a/IMG.CR3"}, {"p2", "b/IMG.CR3"}});
  EXPECT_EQ(send(), "resolved 2");
  EXPECT_EQ(read(folder() / "IMG.CR3"), "first");
  EXPECT_EQ(column("status", "p2"), "exported_for_editor");
}

TEST_F(Outbox, AMissingStagingFileSkipsOnlyThatPhoto) {
  write(staging() / "b.CR3", "p2");
  add({{"p1", "a.CR3"}, {"p2", "b.CR3"}});
  EXPECT_EQ(send(), "resolved 1");
  EXPECT_TRUE(fs::exists(staging() / "a.xmp"));  // written before the copy failed
  EXPECT_FALSE(fs::exists(folder() / "a.CR3"));
  EXPECT_FALSE(fs::exists(folder() / "a.xmp"));
  EXPECT_EQ(column("status", "p1"), "ingested");
  // The failed photo still takes up a place in the progress total, so the last event reads 2 of 2
  // although just one photo was sent.
  EXPECT_EQ(progress().back(), R"({"current":2,"total":2,"filename":"b.CR3"})");
  // A failed copy must not leave a partial file behind under a temporary name.
  for (const auto& entry : fs::directory_iterator(folder()))
    EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
}

TEST_F(Outbox, ResendRecreatesMissingFilesAndRefreshesSidecars) {
  write(staging() / "a.CR3", "p1");
  add({{"p1", "a.CR3", "kept", "ingested", "2"}});
  ASSERT_EQ(send(R"({"p1":"S"})"), "resolved 1");
  EXPECT_EQ(resend(), "resolved 1");  // nothing missing: nothing copied, still counted
  // The rating changes from 2 to 4 after the first send, so a 4 in the sidecars proves that the
  // resend wrote them again, both in staging and in the outbox.
  test_support::execute_sql(manifest_path(), "UPDATE photos SET xmp_rating = 4;");
  fs::remove(folder() / "S.CR3");
  EXPECT_EQ(resend(R"({"p1":"S"})"), "resolved 1");
  EXPECT_EQ(read(folder() / "S.CR3"), "p1");
  EXPECT_TRUE(has(read(staging() / "a.xmp"), "<xmp:Rating>4</xmp:Rating>"));
  EXPECT_TRUE(has(read(folder() / "S.xmp"), "<xmp:Rating>4</xmp:Rating>"));
  // A plain send takes ingested photos and the first one moved this photo on, so there is nothing
  // left for it, unlike for a resend.
  EXPECT_EQ(send(), "resolved 0");  // already exported
}

TEST_F(Outbox, TheOutboxCopyNeverSharesTheOriginal) {
  write(staging() / "a.CR3", "original bytes");
  add({{"p1", "a.CR3"}});
  ASSERT_EQ(send(), "resolved 1");
  // Different inodes rule out hard links, through which an edit in the outbox would reach the
  // original.
  EXPECT_NE(inode(folder() / "a.CR3"), inode(staging() / "a.CR3"));
  EXPECT_NE(inode(folder() / "a.xmp"), inode(staging() / "a.xmp"));
  // This helper truncates and rewrites the existing file in place, so the bytes would show up in
  // staging if the two names shared an inode.
  write(folder() / "a.CR3", "the editor wrote here");
  EXPECT_EQ(read(staging() / "a.CR3"), "original bytes");
}

TEST_F(Outbox, AReferencedOriginalsSidecarIsOnlyRead) {
  const std::string own = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
                          "xmp:Rating=\"1\" xmp:Label=\"Blue\"><dc:creator><rdf:Seq><rdf:li>Ada</rdf:li></rdf:Seq>"
                          "</dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>";
  write(staging() / "card" / "DSC_0001.NEF", "raw");
  write(staging() / "card" / "DSC_0001.xmp", own);
  // A referenced photo's sidecar belongs to the user, so it must stay byte for byte the same. The
  // outbox copy is built from it: the rating 1 becomes 4, the creator is carried over and the
  // label is left out.
  add({{"p1", "card/DSC_0001.NEF", "kept", "ingested", "4", manifest::IngestMode::Reference}});
  ASSERT_EQ(send(R"({"p1":"S"})"), "resolved 1");
  EXPECT_EQ(read(staging() / "card" / "DSC_0001.xmp"), own);
  const auto sent = read(folder() / "S.xmp");
  EXPECT_TRUE(has(sent, "<xmp:Rating>4</xmp:Rating>")) << sent;
  EXPECT_TRUE(has(sent, "Ada")) << sent;
  EXPECT_FALSE(has(sent, "Label")) << sent;
}

TEST_F(Outbox, AStagingSidecarLinkedElsewhereKeepsThatFile) {
  write(staging() / "a.CR3", "p1");
  write(staging() / "a.xmp", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
  // The second hard link shares the sidecar's inode. Writing in place would change both names, so
  // the new sidecar has to replace the entry, leaving the old content under the other name.
  ASSERT_EQ(::link((staging() / "a.xmp").c_str(), (dir_.path() / "elsewhere.xmp").c_str()), 0);
  add({{"p1", "a.CR3"}});
  ASSERT_EQ(send(), "resolved 1");
  EXPECT_EQ(read(dir_.path() / "elsewhere.xmp"), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
  EXPECT_TRUE(has(read(staging() / "a.xmp"), "<xmp:Rating>5</xmp:Rating>"));
}

TEST(ExportDestFilename, Cases) {
  EXPECT_EQ(export_dest_filename("/s/IMG_0042.CR3", std::string("S")), "S.CR3");
  EXPECT_EQ(export_dest_filename("/s/IMG_0042", std::string("S")), "S");
  // A trailing dot adds nothing to the stem, and neither does an extension that is not valid
  // UTF-8.
  EXPECT_EQ(export_dest_filename("/s/IMG_0042.", std::string("S")), "S");
  EXPECT_EQ(export_dest_filename("/s/IMG.\xff", std::string("S")), "S");
  EXPECT_EQ(export_dest_filename("/s/IMG_0042.cr3", std::nullopt), "IMG_0042.cr3");
  // Without a stem the bad byte is not dropped but becomes U+FFFD, the three bytes EF BF BD.
  EXPECT_EQ(export_dest_filename("/s/\xff.CR3", std::nullopt), "\xEF\xBF\xBD.CR3");
  // A path with no file name gives an empty result rather than an error.
  EXPECT_EQ(export_dest_filename("/", std::nullopt), "");
}

}  // namespace
}  // namespace imaging::edit_bridge::outbox
