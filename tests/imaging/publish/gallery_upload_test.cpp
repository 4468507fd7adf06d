// The uploads in process: `publish_gallery_uploads` against the
// object-storage stand-in (signed PUT slots, Content-MD5 checks, scripted
// faults, a request log).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

#include "base/time_fmt.hpp"
#include "hashing/file_hash.hpp"
#include "support/file_text.hpp"
#include "tools/lf_object_store/object_store.hpp"
#include "logging/log_capture.hpp"
#include "publish_fixture.hpp"
#include "support/loopback_server.hpp"

namespace {

using test_support::read_text;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using lf_object_store::Fault;
using lf_object_store::ObjectStore;
using publish_test::Json;
using publish_test::PublishFixture;

// One stand-in for the whole test program, to which the shared upload client
// keeps its connections open between calls.
bool g_store_started = false;

// Started on first use and kept through a pointer that is not deleted, so no destructor runs at
// program exit; the environment below stops it instead. The flag is set after `start`, to tell
// that there is something to stop.
ObjectStore& shared_store() {
  static ObjectStore* store = [] {
    auto* started = new ObjectStore();
    started->start();
    g_store_started = true;
    return started;
  }();
  return *store;
}

class StoreEnvironment : public testing::Environment {
 public:
  // Asking `shared_store()` without the flag would start a store just to stop it, for instance
  // when a filter leaves out the upload tests.
  void TearDown() override {
    if (g_store_started) shared_store().stop();
  }
};

// GoogleTest takes ownership of the environment, so it must not be deleted here. Registering it
// from a static initialiser puts it in place before the tests run.
const auto* const k_store_environment = testing::AddGlobalTestEnvironment(new StoreEnvironment);

// The store outlives each test, so the constructor wipes its script, its request log and its
// objects. Without that, a fault scripted with `k_always` would carry over into the next test, and
// counts of PUTs would include earlier ones. `allow_loopback` lets the uploads reach the store's
// local address; one derived fixture turns it off.
class GalleryUpload : public PublishFixture {
 protected:
  explicit GalleryUpload(bool allow_loopback = true) : PublishFixture(allow_loopback), store_(shared_store()) {
    store_.clear_script();
    store_.clear_requests();
    store_.clear_objects();
  }

  /// A kept JPEG photo `id` with a capture file of `width` × `height`.
  fs::path jpeg_photo(const std::string& id, const std::string& time, int width = 64, int height = 48,
                      const std::string& engagement = "eng-1") {
    // The name matters beyond the disk: the retry warnings quote it, as `IMG_p1.JPG` for photo
    // `p1`.
    const auto path = write_jpeg(engagement + "/IMG_" + id + ".JPG", width, height);
    add_photo(id, path.string(), time, "kept", "", engagement);
    return path;
  }

  /// An upload entry for `photo` to key `photo`, signed for its source's MD5.
  Json entry(const std::string& photo, const fs::path& source) {
    // The MD5 is taken from the file as it is now and goes into both the signature and the entry.
    // The source must therefore exist already, and a test that changes or deletes it has to do so
    // after this call.
    const auto md5 = hashing::md5_base64_file(source).value();
    return Json{{"photoId", photo}, {"presignedUrl", store_.presign_put(photo, md5)}, {"contentMd5", md5}};
  }

  // Returns the outcome as one string, "resolved " or "rejected " followed by the JSON. Tests that
  // must act while the upload is running use `AnswerFuture` instead.
  std::string publish(const Json& uploads, const std::string& engagement = "eng-1") {
    return call("publish_gallery_uploads", Json{{"engagementId", engagement}, {"uploads", uploads}}.dump());
  }

  std::vector<lf_object_store::LoggedRequest> puts() const { return store_.requests("PUT"); }

  // The expected event as text, so field order counts. `progress("p1", 1, 2, "failed",
  // "cancelled")` gives
  // `{"photoId":"p1","current":1,"total":2,"kind":"failed","errorCode":"cancelled"}`; with an
  // empty code the last field is a bare `null`, without quotes.
  static std::string progress(const std::string& photo, int current, int total, const std::string& kind,
                              const std::string& code = "") {
    return R"({"photoId":")" + photo + R"(","current":)" + std::to_string(current) + R"(,"total":)" +
           std::to_string(total) + R"(,"kind":")" + kind + R"(","errorCode":)" +
           (code.empty() ? "null" : "\"" + code + "\"") + "}";
  }

  /// Messages of the log file with this target and level ("WARN", "INFO", ...).
  static std::vector<std::string> logged(lf_test::LogCapture& log, const std::string& target,
                                         const std::string& level) {
    // Capturing ends here, before the file is read, so call this once the work under test is over.
    // Several tests call it twice, for two targets, which relies on a second `stop` doing no harm.
    log.stop();
    std::vector<std::string> out;
    // For the batch target and WARN the tag is `[imaging::gallery_publish][WARN] `; what precedes
    // it on the line, and the tag itself, are cut off, so tests compare bare messages.
    const std::string tag = "[" + target + "][" + level + "] ";
    for (const auto& line : log.file_lines())
      if (const auto at = line.find(tag); at != std::string::npos) out.push_back(line.substr(at + tag.size()));
    return out;
  }

  ObjectStore& store_;
};

// Two log targets split the work: warnings about single attempts and their retries come under the
// transport, the outcome for a photo and for the batch under the other.
const std::string k_transport = "lumenfold_photographer_lib::imaging::publish::s3_upload";
const std::string k_batch = "imaging::gallery_publish";

TEST_F(GalleryUpload, AnEmptyBatchRepliesZeroAndSendsNoEventAMissingManifestIsRefused) {
  // The manifest is looked for even when there is nothing to upload: the same empty batch is
  // refused here and resolves once the manifest exists.
  EXPECT_EQ(publish(Json::array()),
            R"(rejected {"code":"engagement_not_found","message":"no session manifest for engagement eng-1"})");
  make_manifest();
  EXPECT_EQ(publish(Json::array()), R"(resolved {"succeeded":0,"failed":0,"failedIds":[]})");
  EXPECT_TRUE(events().empty());
  // An id with a slash gets the same code but its own message, as it is turned down for its form
  // and not for a missing manifest.
  EXPECT_EQ(publish(Json::array(), "a/b"),
            R"(rejected {"code":"engagement_not_found","message":"invalid engagement id: not a single path segment"})");
}

TEST_F(GalleryUpload, EachPhotoIsUploadedStampedAndReportedInOrder) {
  make_manifest();
  const auto jpeg = jpeg_photo("p1", "2024-05-01T10:00:00Z");
  add_photo("p2", write_raw("IMG_0002.CR3").string(), "2024-05-01T11:00:00Z");
  const auto edited = write_jpeg("edits/IMG_0003-edit.jpg", 90, 60);
  // p3 has both a RAW file and an edited JPEG, and the edit is what gets uploaded. Its gallery id
  // is set beforehand to show, at the end, that the stamp leaves that column alone.
  add_photo("p3", write_raw("IMG_0003.CR3").string(), "2024-05-01T12:00:00Z", "kept",
            "edited_jpeg_path = '" + edited.string() + "', gallery_photo_id = 'already-published'");
  // The listing renders the RAW's source, whose MD5 the slot is signed for.
  const auto listed = result("get_eligible_publish_photos");
  ASSERT_EQ(listed.size(), 2U);
  const fs::path rendered = listed[1]["sourcePath"].get<std::string>();
  const auto uploads = Json::array({entry("p1", jpeg), entry("p2", rendered), entry("p3", edited)});

  EXPECT_EQ(publish(uploads), R"(resolved {"succeeded":3,"failed":0,"failedIds":[]})");
  // Two events a photo, counted from 1, and one photo's `uploaded` comes before the next one's
  // `uploading`.
  EXPECT_EQ(events(), (std::vector<std::string>{progress("p1", 1, 3, "uploading"), progress("p1", 1, 3, "uploaded"),
                                                progress("p2", 2, 3, "uploading"), progress("p2", 2, 3, "uploaded"),
                                                progress("p3", 3, 3, "uploading"), progress("p3", 3, 3, "uploaded")}));
  const std::vector<std::pair<std::string, fs::path>> sent{{"p1", jpeg}, {"p2", rendered}, {"p3", edited}};
  for (const auto& [id, source] : sent) {
    const auto object = store_.object(id);
    ASSERT_TRUE(object) << id;
    EXPECT_EQ(object->bytes, read_text(source)) << id;
    EXPECT_EQ(object->content_md5, hashing::md5_base64_file(source).value());
    EXPECT_EQ(photo_column(id, "status"), "uploaded");
    // The stamp is the SHA-256 of the bytes the store received.
    EXPECT_EQ(photo_column(id, "published_source_sha256"),
              hashing::sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(object->bytes.data()),
                                            object->bytes.size())));
    const auto uploaded_at = photo_column(id, "uploaded_at");
    EXPECT_TRUE(base::time_fmt::parse_rfc3339(uploaded_at)) << uploaded_at;
    // The offset must be spelled out as +00:00; the parser's approval alone would not tell that
    // apart from another valid offset.
    EXPECT_NE(uploaded_at.find("+00:00"), std::string::npos);
  }
  EXPECT_EQ(photo_column("p3", "gallery_photo_id"), "already-published");
  // One PUT each, with the signed Content-MD5 and nothing the core added.
  const auto requests = puts();
  ASSERT_EQ(requests.size(), 3U);
  // Request i can be held against entry i because the PUTs arrive in the order of the batch.
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].status, 200);
    EXPECT_EQ(requests[i].header("Content-MD5"), uploads[i]["contentMd5"]);
    EXPECT_EQ(requests[i].header("Content-Type"), "");
    EXPECT_EQ(requests[i].header("Expect"), "");
  }
}

TEST_F(GalleryUpload, ABatchNamingAPhotoOutsideThePublishSetSendsNothing) {
  make_manifest();
  add_photo("p1", write_raw("IMG_0001.CR3").string(), "2024-05-01T10:00:00Z");
  add_photo("p2", write_raw("IMG_0002.CR3").string(), "2024-05-01T11:00:00Z");
  const auto rejected = jpeg_photo("p3", "2024-05-01T12:00:00Z");
  sql("UPDATE photos SET cull_decision = 'rejected' WHERE id = 'p3'");
  const auto editor_rejected = jpeg_photo("p4", "2024-05-01T13:00:00Z");
  sql("UPDATE photos SET editor_rejected = 1 WHERE id = 'p4'");
  const std::string refused =
      R"(rejected {"code":"photo_not_found","message":"photo id in upload batch is unknown or not publishable"})";
  // One constant MD5 serves for these slots whatever their source holds, since the batch is turned
  // down before a body is compared or sent.
  const auto slot = [&](const std::string& id) {
    return Json{{"photoId", id}, {"presignedUrl", store_.presign_put(id, "1B2M2Y8AsgTpgAmY7PhCfg==")},
                {"contentMd5", "1B2M2Y8AsgTpgAmY7PhCfg=="}};
  };
  // The bad photo stands last, behind two good ones. That no PUT and no event follow shows that
  // the whole batch is checked before the first photo starts.
  EXPECT_EQ(publish(Json::array({slot("p1"), slot("p2"), slot("p3")})), refused);
  EXPECT_EQ(publish(Json::array({slot("p1"), slot("p4")})), refused);
  EXPECT_EQ(publish(Json::array({slot("p1"), slot("unknown")})), refused);
  EXPECT_TRUE(puts().empty());
  EXPECT_TRUE(events().empty());
  // The sources resolved before the refusal stay rendered.
  EXPECT_TRUE(fs::is_regular_file(gallery_src() / "p1.jpg"));
  EXPECT_TRUE(fs::is_regular_file(gallery_src() / "p2.jpg"));
}

TEST_F(GalleryUpload, AContentMd5MismatchSendsNothingAndTheNextPhotoStillGoes) {
  make_manifest();
  const auto first = jpeg_photo("p1", "2024-05-01T10:00:00Z");
  const auto second = jpeg_photo("p2", "2024-05-01T11:00:00Z", 70, 50);
  // Must come before the append below, so that the slot keeps the MD5 of the shorter file.
  auto changed = entry("p1", first);
  // The source changed after presigning: the slot's MD5 is not its MD5.
  std::ofstream(first, std::ios::binary | std::ios::app) << "more bytes";
  EXPECT_EQ(publish(Json::array({changed, entry("p2", second)})),
            R"(resolved {"succeeded":1,"failed":1,"failedIds":["p1"]})");
  // Each photo that is started gives two events, so index 0 is p1's `uploading` and index 1 its
  // end.
  EXPECT_EQ(events()[1], progress("p1", 1, 2, "failed", "upload_refused"));
  const auto requests = puts();
  // The mismatch is found before sending: the single request in the log is p2's, and p1 keeps its
  // status and gets no stamp.
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].path, "/" + std::string(ObjectStore::k_bucket) + "/p2");
  EXPECT_EQ(photo_column("p1", "status"), "ingested");
  // `coalesce` turns an SQL NULL into the text "NULL", so that an absent stamp can be compared as
  // a string.
  EXPECT_EQ(photo_column("p1", "coalesce(published_source_sha256, 'NULL')"), "NULL");
}

TEST_F(GalleryUpload, ADeletedSourceFailsWithItsFileError) {
  lf_test::LogCapture log;
  make_manifest();
  const auto jpeg = jpeg_photo("p1", "2024-05-01T10:00:00Z");
  // Needs the file for its MD5, hence before the removal. The photo's row stays, so the batch is
  // accepted and the failure belongs to the photo alone.
  const auto slot = entry("p1", jpeg);
  fs::remove(jpeg);
  EXPECT_EQ(publish(Json::array({slot})), R"(resolved {"succeeded":0,"failed":1,"failedIds":["p1"]})");
  EXPECT_EQ(events()[1], progress("p1", 1, 1, "failed", "file_system"));
  EXPECT_TRUE(puts().empty());
  EXPECT_EQ(logged(log, k_batch, "ERROR"),
            std::vector<std::string>{"gallery publish upload failed for photo p1: FileSystem: File I/O error: No such "
                                     "file or directory"});
}

TEST_F(GalleryUpload, A503ThenA200IsOneWarningAndOneUpload) {
  lf_test::LogCapture log;
  make_manifest();
  const auto jpeg = jpeg_photo("p1", "2024-05-01T10:00:00Z");
  // A count of 1 spends the fault on the first request; the second is answered normally.
  store_.script("p1", Fault::answer(503, 1));
  EXPECT_EQ(publish(Json::array({entry("p1", jpeg)})), R"(resolved {"succeeded":1,"failed":0,"failedIds":[]})");
  // The retry does not show in the events: there is still one `uploading` and one `uploaded`, and
  // just the log tells of the first attempt.
  EXPECT_EQ(events(), (std::vector<std::string>{progress("p1", 1, 1, "uploading"), progress("p1", 1, 1, "uploaded")}));
  const auto requests = puts();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].status, 503);
  EXPECT_EQ(requests[1].status, 200);
  EXPECT_EQ(logged(log, k_transport, "WARN"),
            std::vector<std::string>{
                "upload attempt 1/3 failed for IMG_p1.JPG (HTTP 503 Service Unavailable); retrying in 500ms"});
}

// A status that is worth another attempt, and the text for it that the two warnings and the final
// error repeat.
struct ExhaustCase {
  int status;
  std::string message;
};

class GalleryUploadExhausted : public GalleryUpload, public testing::WithParamInterface<ExhaustCase> {};

TEST_P(GalleryUploadExhausted, ThreeTransientAnswersFailThePhotoAfterTwoDelays) {
  lf_test::LogCapture log;
  make_manifest();
  const auto jpeg = jpeg_photo("p1", "2024-05-01T10:00:00Z");
  const auto next = jpeg_photo("p2", "2024-05-01T11:00:00Z");
  store_.script("p1", Fault::answer(GetParam().status, Fault::k_always));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(publish(Json::array({entry("p1", jpeg), entry("p2", next)})),
            R"(resolved {"succeeded":1,"failed":1,"failedIds":["p1"]})");
  // Two delays, 500 ms and 1000 ms, make 1500 ms. This is a lower bound, so a slow machine can't
  // fail it.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_EQ(events()[1], progress("p1", 1, 2, "failed", "network_unavailable"));
  // Three attempts for p1 and one for p2, which goes ahead although p1 has failed.
  EXPECT_EQ(puts().size(), 4U);
  // Two warnings for three attempts: the third has no retry to announce and ends in the error
  // below.
  EXPECT_EQ(logged(log, k_transport, "WARN"),
            (std::vector<std::string>{
                "upload attempt 1/3 failed for IMG_p1.JPG (" + GetParam().message + "); retrying in 500ms",
                "upload attempt 2/3 failed for IMG_p1.JPG (" + GetParam().message + "); retrying in 1000ms"}));
  EXPECT_EQ(logged(log, k_batch, "ERROR"),
            std::vector<std::string>{"gallery publish upload failed for photo p1: NetworkUnavailable: upload failed "
                                     "after 3 attempts: " + GetParam().message});
}

INSTANTIATE_TEST_SUITE_P(Statuses, GalleryUploadExhausted,
                         testing::Values(ExhaustCase{503, "HTTP 503 Service Unavailable"},
                                         ExhaustCase{429, "HTTP 429 Too Many Requests"},
                                         ExhaustCase{500, "HTTP 500 Internal Server Error"}));

// `status` repeats the number inside `fault`, because the expected log line has to name it.
struct FinalCase {
  Fault fault;
  int status;
};

class GalleryUploadFinal : public GalleryUpload, public testing::WithParamInterface<FinalCase> {};

TEST_P(GalleryUploadFinal, AFinalStatusFailsAfterOneRequestWithoutDelay) {
  lf_test::LogCapture log;
  make_manifest();
  const auto jpeg = jpeg_photo("p1", "2024-05-01T10:00:00Z");
  store_.script("p1", GetParam().fault);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(publish(Json::array({entry("p1", jpeg)})), R"(resolved {"succeeded":0,"failed":1,"failedIds":["p1"]})");
  // The limit is loose on purpose for slow machines; the single request and the absence of
  // warnings are what show that no retry took place.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_EQ(events()[1], progress("p1", 1, 1, "failed", "upload_refused"));
  // For the redirect cases this also shows that the location is not followed: a second PUT would
  // be in the log.
  EXPECT_EQ(puts().size(), 1U);
  EXPECT_TRUE(logged(log, k_transport, "WARN").empty());
  EXPECT_EQ(logged(log, k_batch, "ERROR"),
            std::vector<std::string>{"gallery publish upload failed for photo p1: UploadRefused: upload rejected with "
                                     "HTTP " + std::to_string(GetParam().status)});
}

INSTANTIATE_TEST_SUITE_P(Statuses, GalleryUploadFinal,
                         testing::Values(FinalCase{Fault::answer(403, Fault::k_always), 403},
                                         FinalCase{Fault::answer(400, Fault::k_always), 400},
                                         FinalCase{Fault::redirect("/elsewhere", 307, Fault::k_always), 307},
                                         FinalCase{Fault::redirect("/elsewhere", 301, Fault::k_always), 301}));

TEST_F(GalleryUpload, ARefusedConnectionIsTransientAndEndsInTheSanitisedError) {
  lf_test::LogCapture log;
  make_manifest();
  const auto jpeg = jpeg_photo("p1", "2024-05-01T10:00:00Z");
  const auto md5 = hashing::md5_base64_file(jpeg).value();
  // The address without its query. The query is added just for the slot, so the expected error,
  // which ends in `base`, holds only if the transport cuts the query off before it reports the
  // address.
  const std::string base = "http://127.0.0.1:" + std::to_string(test_support::closed_loopback_port()) + "/b/p1";
  const Json slot{{"photoId", "p1"}, {"presignedUrl", base + "?X-Lf-Signature=" + store_.url_secret()}, {"contentMd5", md5}};
  EXPECT_EQ(publish(Json::array({slot})), R"(resolved {"succeeded":0,"failed":1,"failedIds":["p1"]})");
  EXPECT_EQ(events()[1], progress("p1", 1, 1, "failed", "network_unavailable"));
  EXPECT_EQ(logged(log, k_batch, "ERROR"),
            std::vector<std::string>{"gallery publish upload failed for photo p1: NetworkUnavailable: upload failed "
                                     "after 3 attempts: connect error for " + base});
}

TEST_F(GalleryUpload, ACancelBeforeTheCallHasNoEffectOnIt) {
  make_manifest();
  const auto jpeg = jpeg_photo("p1", "2024-05-01T10:00:00Z");
  // The flag set here is cleared when the publish call begins, so it stops uploads already under
  // way and not later ones.
  EXPECT_EQ(call("cancel_upload"), "resolved null");
  EXPECT_EQ(publish(Json::array({entry("p1", jpeg)})), R"(resolved {"succeeded":1,"failed":0,"failedIds":[]})");
}

TEST_F(GalleryUpload, ACancelDuringARetryDelayFailsThePhotoAndEndsTheBatch) {
  lf_test::LogCapture log;
  make_manifest();
  const auto jpeg = jpeg_photo("p1", "2024-05-01T10:00:00Z");
  const auto next = jpeg_photo("p2", "2024-05-01T11:00:00Z");
  store_.script("p1", Fault::answer(503, Fault::k_always));
  publish_test::AnswerFuture answer(app(), "publish_gallery_uploads",
                                    Json{{"engagementId", "eng-1"},
                                         {"uploads", Json::array({entry("p1", jpeg), entry("p2", next)})}}
                                        .dump());
  // The first answer (503) is in: the photo is in its 500 ms delay, or at
  // worst in its second attempt's, 1000 ms long.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (puts().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(call("cancel_upload"), "resolved null");
  EXPECT_EQ(test_support::describe(answer.wait()), R"(resolved {"succeeded":0,"failed":1,"failedIds":["p1"]})");
  // p2 has no event and is not counted as failed, though the total stays 2: a cancel ends the
  // batch at the photo in hand and leaves the rest unreported.
  EXPECT_EQ(events(), (std::vector<std::string>{progress("p1", 1, 2, "uploading"),
                                                progress("p1", 1, 2, "failed", "cancelled")}));
  // One PUT if the cancel lands in the first delay, two if it lands in the second.
  EXPECT_LE(puts().size(), 2U);
  EXPECT_FALSE(store_.object("p2"));
  // A cancel is the user's wish, so its messages are at INFO level, where other failures of a
  // photo are logged as errors.
  const auto info = logged(log, k_batch, "INFO");
  EXPECT_NE(std::find(info.begin(), info.end(), "gallery publish upload failed for photo p1: Cancelled: upload cancelled"),
            info.end());
  EXPECT_NE(std::find(info.begin(), info.end(), "gallery publish cancelled after 0 uploads"), info.end());
  // p2, read ahead during p1's attempts, gave its permit back.
  const auto permits = app().app_state().upload_permits();
  const auto permit_deadline = std::chrono::steady_clock::now() + 10s;
  // Polled, because the permit may come back shortly after the reply has been given. Four is the
  // full number, so a permit that was not returned would leave this at 3 until the deadline.
  while (permits->available_permits() != 4 && std::chrono::steady_clock::now() < permit_deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(permits->available_permits(), 4U);
  // The flag stays set after the call; the next call clears it.
  EXPECT_TRUE(app().app_state().cancel_flag_for("eng-1")->load());
  store_.clear_script();
  EXPECT_EQ(publish(Json::array({entry("p2", next)})), R"(resolved {"succeeded":1,"failed":0,"failedIds":[]})");
}

TEST_F(GalleryUpload, AFailedStampIsOnlyAWarningTheUploadCounts) {
  lf_test::LogCapture log;
  make_manifest();
  const auto jpeg = jpeg_photo("p1", "2024-05-01T10:00:00Z");
  // The stall holds the answer back long enough for the row to be deleted while the PUT is still
  // open.
  store_.script("p1", Fault::stall_for(1500ms));
  publish_test::AnswerFuture answer(app(), "publish_gallery_uploads",
                                    Json{{"engagementId", "eng-1"}, {"uploads", Json::array({entry("p1", jpeg)})}}.dump());
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (events().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  // Done after the first event: by then the batch has been accepted. Deleting the row earlier
  // could get the whole batch refused as naming an unknown photo.
  sql("DELETE FROM photos WHERE id = 'p1'");
  EXPECT_EQ(test_support::describe(answer.wait()), R"(resolved {"succeeded":1,"failed":0,"failedIds":[]})");
  // The bytes are in the store, so the photo is reported and counted as uploaded even though the
  // manifest could not record it.
  EXPECT_EQ(events().back(), progress("p1", 1, 1, "uploaded"));
  EXPECT_EQ(logged(log, k_batch, "WARN"),
            std::vector<std::string>{"manifest stamp failed for photo p1 (upload was OK): Photo not found: p1"});
}

TEST_F(GalleryUpload, EachStampIsCommittedAtOnceAndAFailedOneDoesNotStopTheNext) {
  make_manifest();
  const auto p1 = jpeg_photo("p1", "2024-05-01T10:00:00Z");
  const auto p2 = jpeg_photo("p2", "2024-05-01T11:00:00Z");
  const auto p3 = jpeg_photo("p3", "2024-05-01T12:00:00Z");
  store_.script("p2", Fault::stall_for(1500ms));
  store_.script("p3", Fault::stall_for(1500ms));
  publish_test::AnswerFuture answer(
      app(), "publish_gallery_uploads",
      Json{{"engagementId", "eng-1"}, {"uploads", Json::array({entry("p1", p1), entry("p2", p2), entry("p3", p3)})}}
          .dump());
  // Waits for one exact event text. It returns false at the deadline, and the ASSERT at the call
  // then ends the test before its later steps run against the wrong moment.
  const auto wait_for = [&](const std::string& event) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto seen = events();
      if (std::find(seen.begin(), seen.end(), event) != seen.end()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  };
  // While p2 is on its way, p1's stamp is already readable from elsewhere;
  // then p2's row goes away under its upload.
  ASSERT_TRUE(wait_for(progress("p2", 2, 3, "uploading")));
  // Read without waiting: p1's stamp is written before p2's `uploading` is sent. Saving stamps up
  // for the end of the batch would fail here.
  EXPECT_EQ(photo_column("p1", "status"), "uploaded");
  sql("DELETE FROM photos WHERE id = 'p2'");
  // Three successes although p2 lost its row, since a failed stamp does not count against the
  // upload.
  EXPECT_EQ(test_support::describe(answer.wait()), R"(resolved {"succeeded":3,"failed":0,"failedIds":[]})");
  // The failed stamp did not take the next one with it.
  EXPECT_EQ(photo_column("p3", "status"), "uploaded");
  EXPECT_EQ(photo_column("p3", "published_source_sha256"), hashing::sha256_file(p3).value());
}

TEST_F(GalleryUpload, ThePermitIsHeldThroughTheDelayBetweenAttempts) {
  make_manifest();
  make_manifest("eng-2");
  const auto a = jpeg_photo("a", "2024-05-01T10:00:00Z");
  const auto b = jpeg_photo("b", "2024-05-01T10:00:00Z", 64, 48, "eng-2");
  // Three of the four permits are taken: one upload at a time is left.
  std::vector<runtime::Semaphore::Permit> taken;
  // The permits stay in `taken` until the test ends; letting the vector go earlier would open more
  // slots and the order checked below would no longer be forced.
  for (int i = 0; i < 3; ++i) taken.push_back(std::move(app().app_state().upload_permits()->try_acquire()).value());
  store_.script("a", Fault::answer(503, 1));
  publish_test::AnswerFuture first(app(), "publish_gallery_uploads",
                                   Json{{"engagementId", "eng-1"}, {"uploads", Json::array({entry("a", a)})}}.dump());
  // The second call starts after a's first PUT has arrived, so a already holds the one permit left
  // when b asks for it.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (puts().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  publish_test::AnswerFuture second(app(), "publish_gallery_uploads",
                                    Json{{"engagementId", "eng-2"}, {"uploads", Json::array({entry("b", b)})}}.dump());
  EXPECT_EQ(test_support::describe(first.wait()), R"(resolved {"succeeded":1,"failed":0,"failedIds":[]})");
  EXPECT_EQ(test_support::describe(second.wait()), R"(resolved {"succeeded":1,"failed":0,"failedIds":[]})");
  std::vector<std::string> order;
  for (const auto& request : puts()) order.push_back(request.path.substr(request.path.rfind('/') + 1));
  // a is answered 503, waits 500 ms and is sent again. Were the permit given up during that delay,
  // b could slip in and the order would be a, b, a.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "a", "b"}));
}

TEST_F(GalleryUpload, SixCallsAtOnceNeverHaveMoreThanFourPutsInFlight) {
  constexpr int k_calls = 6;
  std::vector<Json> batches;
  for (int c = 0; c < k_calls; ++c) {
    const std::string engagement = "eng-" + std::to_string(c + 1);
    make_manifest(engagement);
    Json uploads = Json::array();
    for (int p = 0; p < 3; ++p) {
      // Ids run from e0p0 to e5p2. They are also the keys in the shared store, so they must differ
      // between engagements.
      const std::string id = "e" + std::to_string(c) + "p" + std::to_string(p);
      uploads.push_back(entry(id, jpeg_photo(id, "2024-05-01T10:00:0" + std::to_string(p) + "Z", 64, 48, engagement)));
    }
    batches.push_back(Json{{"engagementId", engagement}, {"uploads", uploads}});
  }
  // Holding each PUT for 150 ms makes the calls overlap; with instant answers the peak might stay
  // low whatever the limit.
  store_.script("*", Fault::stall_for(150ms, Fault::k_always));
  std::vector<std::unique_ptr<publish_test::AnswerFuture>> answers;
  // The calls are all started before the first is waited for; waiting inside this loop would run
  // them one after another.
  for (const auto& batch : batches)
    answers.push_back(std::make_unique<publish_test::AnswerFuture>(app(), "publish_gallery_uploads", batch.dump()));
  for (auto& answer : answers)
    EXPECT_EQ(test_support::describe(answer->wait()), R"(resolved {"succeeded":3,"failed":0,"failedIds":[]})");
  EXPECT_EQ(puts().size(), 18U);
  EXPECT_LE(store_.peak_puts_in_flight(), 4);
  // The lower bound gives the upper one its meaning: uploads sent strictly one by one would
  // satisfy "at most four" too.
  EXPECT_GE(store_.peak_puts_in_flight(), 2);
}

class GalleryUploadShipped : public GalleryUpload {
 protected:
  // Runs with loopback addresses refused, so the store's own URL, good in the other tests, is
  // turned down here.
  GalleryUploadShipped() : GalleryUpload(false) {}
};

TEST_F(GalleryUploadShipped, OnlyHttpsUrlsOfThePublicObjectStorageServiceAreAllowed) {
  make_manifest();
  const auto jpeg = jpeg_photo("p1", "2024-05-01T10:00:00Z");
  const auto md5 = hashing::md5_base64_file(jpeg).value();
  Json uploads = Json::array();
  // The URLs in turn: the store's own, a loopback address over https, the public storage service
  // over plain http, and another host over https. The scheme alone or the host alone is thus not
  // enough.
  for (const std::string& url : {store_.presign_put("p1", md5), std::string("https://127.0.0.1:9/b/p1?sig=x"),
                                std::string("http://bucket.s3.amazonaws.com/p1?sig=x"),
                                std::string("https://example.com/p1?sig=x")})
    uploads.push_back(Json{{"photoId", "p1"}, {"presignedUrl", url}, {"contentMd5", md5}});
  // The same photo may stand in a batch more than once; each entry is counted and named by itself.
  EXPECT_EQ(publish(uploads), R"(resolved {"succeeded":0,"failed":4,"failedIds":["p1","p1","p1","p1"]})");
  // Entry i ends at event 2i + 1: for i = 2 that is event 5, with `current` 3 of 4.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(events()[2 * i + 1], progress("p1", i + 1, 4, "failed", "upload_refused"));
  EXPECT_TRUE(puts().empty());
}

// A marker secret rides in every URL's query: it reaches no log line, event,
// reply or stored field, whichever way the uploads fail.
TEST_F(GalleryUpload, ThePresignedQueryNeverLeavesTheTransport) {
  lf_test::LogCapture log;
  make_manifest();
  const std::string secret = store_.url_secret();
  std::vector<fs::path> sources;
  for (int i = 0; i < 8; ++i)
    sources.push_back(jpeg_photo("p" + std::to_string(i), "2024-05-01T10:00:0" + std::to_string(i) + "Z"));
  Json uploads = Json::array();
  // p0 is left untouched and succeeds, so the search below covers a normal upload as well as seven
  // ways of failing.
  for (int i = 0; i < 8; ++i) uploads.push_back(entry("p" + std::to_string(i), sources[i]));
  uploads[1]["contentMd5"] = "AAAAAAAAAAAAAAAAAAAAAA==";  // MD5 mismatch
  store_.script("p2", Fault::answer(403, Fault::k_always));
  // The redirect's location is itself a signed URL, so here the secret also comes back in the
  // answer and not just in the request.
  store_.script("p3", Fault::redirect(store_.presign_put("p3", "x"), 307, Fault::k_always));
  store_.script("p4", Fault::answer(503, Fault::k_always));
  store_.script("p5", Fault::drop(Fault::k_always));
  // Nothing listens on this port, which leads to the connect error, the message that does quote an
  // address.
  uploads[6]["presignedUrl"] = "http://127.0.0.1:" + std::to_string(test_support::closed_loopback_port()) +
                               "/b/p6?X-Lf-Security-Token=" + secret;
  uploads[7]["presignedUrl"] = "https://example.com/p7?X-Lf-Security-Token=" + secret;
  const auto reply = publish(uploads);
  EXPECT_EQ(reply, R"(resolved {"succeeded":1,"failed":7,"failedIds":["p1","p2","p3","p4","p5","p6","p7"]})");
  EXPECT_EQ(reply.find(secret), std::string::npos);
  for (const auto& event : events()) EXPECT_EQ(event.find(secret), std::string::npos) << event;
  log.stop();
  const auto text = lf_test::read_file(log.file());
  // Checked first to show that the log was written and that the address is in it; an empty log
  // would pass the search for the secret without proving a thing.
  EXPECT_NE(text.find("connect error for http://127.0.0.1:"), std::string::npos);
  EXPECT_EQ(text.find(secret), std::string::npos);
  for (const auto& event : log.events()) EXPECT_EQ(event.message.find(secret), std::string::npos) << event.message;
  // Comes before the manifest is read from disk, so that the files are looked at after the work
  // has come to rest.
  settle();
  EXPECT_EQ(read_text(manifest_path()).find(secret), std::string::npos);
  // SQLite's write-ahead log can hold changes that are not yet in the main file, so searching the
  // manifest alone could miss a stored secret.
  EXPECT_EQ(read_text(fs::path(manifest_path().string() + "-wal")).find(secret), std::string::npos);
}

}  // namespace
