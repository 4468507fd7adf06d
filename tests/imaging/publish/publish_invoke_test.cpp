// Gallery publish through the headless harness, the test playing the
// interface against the object-storage stand-in: the interface's publish run
// (eligible, presign, upload, complete, cloud ids), a cancel during a
// retry delay, six batches at once, and a run killed mid-batch that the next
// start finds and completes.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "hashing/file_hash.hpp"
#include "harness_session.hpp"
#include "imaging/media/jpeg_codec.hpp"
#include "support/file_text.hpp"
#include "tools/lf_object_store/object_store.hpp"
#include "support/camera_fixtures.hpp"
#include "support/manifest_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::read_text;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;
using lf_object_store::Fault;
using lf_object_store::ObjectStore;
using publish_test::HarnessSession;

// Plays the interface's side of a gallery publish against a harness process and an object store
// that the fixture runs itself. A test writes an engagement into a fresh data folder, starts a
// session, then passes the eligible list through presign(), uploads_for(), the upload call and
// complete_and_store(). Eligible photos, slots and uploads are paired by position alone, so none
// of these lists may be reordered or filtered between steps. Sessions of one test share the data
// folder, which is how a later session can find what a killed one left behind.
class PublishThroughTheHarness : public testing::Test {
 protected:
  // The store has to run before a test body starts, because post() asks it for its port.
  PublishThroughTheHarness() { store_.start(); }

  fs::path data() const { return dir_.path() / "data"; }
  fs::path manifest_path(const std::string& id = "eng-1") const {
    return data() / "sessions" / id / "manifest.sqlite";
  }
  fs::path captures() const { return dir_.path() / "captures"; }

  /// `jpegs` JPEG photos and `raws` RAW photos, kept, in capture order;
  /// every third with a student, one RAW with a manual student and one with
  /// an edited JPEG; plus one rejected photo.
  void write_engagement(int jpegs, int raws, const std::string& id = "eng-1") {
    // Rows are inserted in the order JPEGs, RAWs, rejected photo, and the rowid arithmetic here
    // and in the kill test relies on that order. With 4 JPEGs and 3 RAWs, rowids 1 to 4 are JPEGs,
    // 5 to 7 RAWs and 8 the rejected photo.
    fs::create_directories(manifest_path(id).parent_path());
    fs::create_directories(captures() / id);
    {
    // Held in an inner block so that it is gone before the sql() calls below, which reach the same
    // database by its path.
    auto manifest = cache::manifest::Manifest::open(manifest_path(id));
    ASSERT_TRUE(manifest);
    ASSERT_TRUE(cache::manifest::engagement_state::insert_engagement_state(*manifest, id));
    int n = 0;
    // The counter runs on across the three kinds of photo, so capture times rise in insertion
    // order: the first photo gets 10:00:00 and a 76th would get 10:01:15.
    const auto add = [&](const std::string& photo, const fs::path& file) {
      char time[32];
      std::snprintf(time, sizeof time, "2024-05-01T10:%02d:%02dZ", n / 60, n % 60);
      ++n;
      const cache::manifest::NewPhotoRow row{photo,        id,          file.string(), "/t/x.jpg", "/p/x.jpg",
                                             time,         std::nullopt, "{}",         std::nullopt,
                                             cache::manifest::IngestMode::Copy};
      // A failed assertion leaves only this lambda. The loops go on and the test body continues,
      // with the failure recorded.
      ASSERT_TRUE(cache::manifest::photos::insert_photo(*manifest, row));
    };
    for (int i = 0; i < jpegs; ++i) {
      const auto file = captures() / id / ("IMG_" + std::to_string(1000 + i) + ".JPG");
      // The width grows with the index, so the JPEGs of one engagement differ in content and a
      // mix-up between them shows in their hashes.
      test_support::camera::write_file(file, test_support::camera::jpeg(64 + i, 48));
      add(id + "-j" + std::to_string(i), file);
    }
    test_support::camera::RawSpec spec;
    // The gallery JPEG of a RAW is later decoded in the kill test, so the preview inside has to be
    // a real image.
    spec.real_preview = true;
    for (int i = 0; i < raws; ++i) {
      const auto file = captures() / id / ("IMG_" + std::to_string(2000 + i) + ".CR2");
      test_support::camera::write_file(file, test_support::camera::tiff_raw(test_support::camera::TiffShape::Cr2, spec));
      add(id + "-r" + std::to_string(i), file);
    }
    // The rejected photo has a readable file too, so that its absence from the eligible list comes
    // from the decision and not from a missing source.
    const auto rejected = captures() / id / "IMG_9999.JPG";
    test_support::camera::write_file(rejected, test_support::camera::jpeg(30, 20));
    add(id + "-rejected", rejected);
    }  // the connection closes
    sql("UPDATE photos SET cull_decision = 'kept' WHERE id NOT LIKE '%-rejected'", id);
    sql("UPDATE photos SET cull_decision = 'rejected' WHERE id LIKE '%-rejected'", id);
    // With 4 JPEGs and 3 RAWs, rowid 3 gets student S3 and rowid 6 gets S1; the others keep no
    // student at this point.
    sql("UPDATE photos SET bucket_student_id = 'S' || (rowid % 5), bucket_confidence = 'high' WHERE rowid % 3 = 0", id);
    if (raws > 0) {
      // Runs after the general assignment, so the first RAW ends as a manual override even where
      // its rowid is a multiple of three.
      sql("UPDATE photos SET bucket_student_id = 'S9', bucket_confidence = 'manual_override' WHERE id = '" + id + "-r0'",
          id);
      const auto edited = captures() / id / "edited-r0.jpg";
      test_support::camera::write_file(edited, test_support::camera::jpeg(120, 80));
      // The last RAW gets the edited file, which then takes the place of its preview as the source
      // to publish. With a single RAW, the manual student and the edited file fall on the same
      // row.
      sql("UPDATE photos SET edited_jpeg_path = '" + edited.string() + "' WHERE id = '" + id + "-r" +
              std::to_string(raws - 1) + "'",
          id);
    }
  }

  void sql(const std::string& statement, const std::string& id = "eng-1") const {
    test_support::execute_sql(manifest_path(id), statement + ";");
  }
  std::string query(const std::string& statement, const std::string& id = "eng-1") const {
    return test_support::query_text(manifest_path(id), statement);
  }

  // The name picks the log file, which is truncated when a session starts, so two sessions of one
  // test need different names to keep both logs. Loopback uploads are switched on because the
  // store runs on this machine.
  std::unique_ptr<HarnessSession> session(const std::string& name) {
    return std::make_unique<HarnessSession>(
        std::vector<std::string>{LF_INVOKE_PATH, "--data-dir", data().string(), "--timeout", "300", "--set",
                                 "upload.allow_loopback=true", "--session"},
        stderr_file(name));
  }
  fs::path stderr_file(const std::string& name) const { return dir_.path() / (name + ".stderr"); }

  /// A service call of the interface, at the stand-in.
  Json post(const std::string& path, const Json& body) {
    // A new client for each request, so no connection state carries over between steps.
    httplib::Client client("127.0.0.1", store_.port());
    client.set_read_timeout(60, 0);
    const auto res = client.Post(path, body.dump(), "application/json");
    if (!res) {
      ADD_FAILURE() << "no answer from the stand-in to " << path;
      return nullptr;
    }
    // A wrong status fails the test but does not stop it: the body is still parsed, and a body
    // that is not JSON throws.
    EXPECT_EQ(res->status, 200) << path << ": " << res->body;
    return Json::parse(res->body);
  }

  /// Step 5a: the batch's upload slots, in the order of `eligible`.
  Json presign(const Json& eligible, const std::string& gallery = "gal-1") {
    Json files = Json::array();
    for (const auto& photo : eligible) {
      // The two student fields are added only when they say something: a photo without a student
      // sends four fields, one with a manual student sends six.
      Json file{{"filename", photo["filename"]},
                {"contentType", "image/jpeg"},
                {"sizeBytes", photo["sizeBytes"]},
                {"contentMd5", photo["contentMd5"]}};
      if (!photo["studentId"].is_null()) file["studentId"] = photo["studentId"];
      if (photo["manualStudentOverride"].get<bool>()) file["manualStudentOverride"] = true;
      files.push_back(file);
    }
    const auto answer = post("/api/galleries/" + gallery + "/photos/presign", Json{{"files", files}});
    // Without an answer the result is an empty array rather than null, so a caller's size check
    // reports the failure.
    return answer.is_object() ? answer["data"] : Json::array();
  }

  /// Step 5d: the upload entries of the batch, slot by position.
  static Json uploads_for(const Json& eligible, const Json& slots) {
    // Stops at the shorter list. The photo id is the local one, while the URL and the checksum
    // both come from the slot, so they match what was presigned.
    Json uploads = Json::array();
    for (std::size_t i = 0; i < eligible.size() && i < slots.size(); ++i)
      uploads.push_back(Json{{"photoId", eligible[i]["photoId"]},
                             {"presignedUrl", slots[i]["presignedUrl"]},
                             {"contentMd5", slots[i]["contentMd5"]}});
    return uploads;
  }

  /// Step 5e: completes the uploaded slots and stores the cloud ids the
  /// stand-in confirmed (or skipped as already uploaded).
  void complete_and_store(HarnessSession& h, const Json& eligible, const Json& slots, const Json& failed_ids,
                          const std::string& engagement = "eng-1") {
    // Two kinds of id meet here: failed_ids holds local photo ids, while a slot's photoId is the
    // cloud id. The local id decides whether a slot is reported, and the cloud id is what gets
    // reported. The list of slots must not be longer than the eligible one.
    Json cloud_ids = Json::array();
    for (std::size_t i = 0; i < slots.size(); ++i)
      if (std::find(failed_ids.begin(), failed_ids.end(), eligible[i]["photoId"]) == failed_ids.end())
        cloud_ids.push_back(slots[i]["photoId"]);
    // The gallery is fixed, so this fits only slots presigned with the default gallery.
    const auto done = post("/api/galleries/gal-1/photos/complete", Json{{"photoIds", cloud_ids}});
    ASSERT_TRUE(done.is_object());
    // A set of cloud ids. A skipped photo counts as accepted when the reason shows that its upload
    // had already arrived; with another reason it gets no entry below.
    std::set<std::string> accepted;
    for (const auto& id : done["meta"]["confirmed"]) accepted.insert(id.get<std::string>());
    for (const auto& skipped : done["meta"]["skipped"])
      if (skipped["reason"] == "already_uploaded" || skipped["reason"] == "processing_failed")
        accepted.insert(skipped["id"].get<std::string>());
    Json entries = Json::array();
    for (std::size_t i = 0; i < slots.size(); ++i)
      if (accepted.contains(slots[i]["photoId"].get<std::string>()))
        entries.push_back(Json{{"photoId", eligible[i]["photoId"]}, {"cloudPhotoId", slots[i]["photoId"]}});
    // Null is the command's successful answer. A rejection also comes back as null, but call() has
    // then already failed the test.
    EXPECT_EQ(h.call("set_gallery_photo_ids", Json{{"engagementId", engagement}, {"entries", entries}}), nullptr);
  }

  /// No trace of the URLs' secret in what the harness printed or logged.
  void expect_no_secret(const HarnessSession& h, const std::string& name) {
    // Covers only the lines read so far, so this belongs after finish(), which reads the output to
    // its end and waits for the log to be complete.
    for (const auto& line : h.lines()) EXPECT_EQ(line.find(store_.url_secret()), std::string::npos) << line;
    EXPECT_EQ(read_text(stderr_file(name)).find(store_.url_secret()), std::string::npos);
    EXPECT_EQ(read_text(manifest_path()).find(store_.url_secret()), std::string::npos);
  }

  // Declared before the store and so destroyed after it. A session is local to a test body and
  // ends before both, so no harness is still writing when the folder goes.
  test_support::TempDir dir_;
  ObjectStore store_;
};

const Json k_engagement{{"engagementId", "eng-1"}};

TEST_F(PublishThroughTheHarness, APublishRunLeavesNothingEligibleAndEveryObjectIsItsSource) {
  write_engagement(4, 3);
  auto h = session("run");
  // A publish is marked as started before anything else, and the interrupted list at the end
  // checks that clearing it worked.
  EXPECT_EQ(h->call("mark_publish_started", Json{{"engagementId", "eng-1"}, {"manual", true}}), nullptr);
  // Null here means that no gallery is linked yet; the next call links one.
  EXPECT_EQ(h->call("get_engagement_gallery_id", k_engagement), nullptr);
  EXPECT_EQ(h->call("set_engagement_gallery_id_command", Json{{"engagementId", "eng-1"}, {"cloudGalleryId", "gal-1"}}),
            nullptr);
  EXPECT_EQ(h->call("get_unpublish_photos", k_engagement), Json::array());
  const auto eligible = h->call("get_eligible_publish_photos", k_engagement);
  // 4 JPEGs and 3 RAWs; the eighth, rejected photo is left out.
  ASSERT_EQ(eligible.size(), 7U);
  const auto slots = presign(eligible);
  ASSERT_EQ(slots.size(), 7U);
  const auto result =
      h->call("publish_gallery_uploads", Json{{"engagementId", "eng-1"}, {"uploads", uploads_for(eligible, slots)}});
  EXPECT_EQ(result, (Json{{"succeeded", 7}, {"failed", 0}, {"failedIds", Json::array()}}));
  // Two events for each of the seven photos.
  EXPECT_EQ(h->events("gallery-publish-progress").size(), 14U);
  complete_and_store(*h, eligible, slots, result["failedIds"]);
  // Eligibility ends with the stored cloud ids, not with the upload itself: the kill test sees
  // stamped photos listed again for want of such an id.
  EXPECT_EQ(h->call("get_eligible_publish_photos", k_engagement), Json::array());
  EXPECT_EQ(h->call("get_republish_photos", k_engagement), Json::array());
  EXPECT_EQ(h->call("clear_publish_state", k_engagement), nullptr);
  EXPECT_EQ(h->call("list_interrupted_publishes", Json::object()), Json::array());
  // The harness has to be gone before the checks below, so that the manifest holds its final
  // state.
  EXPECT_EQ(h->finish(), 0);

  for (std::size_t i = 0; i < eligible.size(); ++i) {
    const std::string photo = eligible[i]["photoId"];
    const fs::path source = eligible[i]["sourcePath"].get<std::string>();
    const auto object = store_.object(slots[i]["s3Key"]);
    ASSERT_TRUE(object) << photo;
    // The checksum recorded by the store and the bytes it holds are compared separately with the
    // file on disk, so neither can hide an error in the other.
    EXPECT_EQ(object->content_md5, hashing::md5_base64_file(source).value()) << photo;
    EXPECT_EQ(object->bytes, read_text(source)) << photo;
    // In SQL, joining with a null gives null, so one comparison also catches a missing cloud id or
    // source hash.
    EXPECT_EQ(query("SELECT status || ' ' || gallery_photo_id || ' ' || published_source_sha256 FROM photos WHERE id = '" +
                    photo + "'"),
              "uploaded " + slots[i]["photoId"].get<std::string>() + " " + hashing::sha256_file(source).value());
    const auto cloud = store_.photo(slots[i]["photoId"]);
    ASSERT_TRUE(cloud);
    EXPECT_TRUE(cloud->confirmed);
    EXPECT_EQ(cloud->filename, eligible[i]["filename"]);
  }
  expect_no_secret(*h, "run");
}

TEST_F(PublishThroughTheHarness, ACancelSentDuringARetryDelayFailsThePhotoAndStopsTheBatch) {
  write_engagement(3, 0);
  auto h = session("cancel");
  const auto eligible = h->call("get_eligible_publish_photos", k_engagement);
  ASSERT_EQ(eligible.size(), 3U);
  const auto slots = presign(eligible);
  ASSERT_EQ(slots.size(), 3U);
  // Only the first photo's key fails, and it does so on every attempt, which holds the batch in
  // its retry delays.
  store_.script(slots[0]["s3Key"], Fault::answer(503, Fault::k_always));
  const auto call =
      h->start("publish_gallery_uploads", Json{{"engagementId", "eng-1"}, {"uploads", uploads_for(eligible, slots)}});
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  // The first PUT seen by the store means that the 503 and the 500 ms delay are about to follow.
  // Cancelling sooner could stop the batch before any attempt.
  while (store_.requests("PUT").empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  // Goes through send(), which leaves the call counter alone and waits for nothing; answer() below
  // then looks for the upload's own index and passes over other lines.
  h->send("cancel_upload " + k_engagement.dump());
  const auto answer = h->answer(call);
  // One failed and none succeeded out of three: the two photos after the cancelled one are not
  // attempted and appear in neither count.
  EXPECT_EQ(answer["result"], (Json{{"succeeded", 0}, {"failed", 1}, {"failedIds", {eligible[0]["photoId"]}}}));
  const auto progress = h->events("gallery-publish-progress");
  ASSERT_EQ(progress.size(), 2U);
  EXPECT_EQ(progress[1]["kind"], "failed");
  EXPECT_EQ(progress[1]["errorCode"], "cancelled");
  // Leaves room for one attempt beyond the first, but not for the full three.
  EXPECT_LE(store_.requests("PUT").size(), 2U);
  EXPECT_EQ(h->finish(), 0);
  const auto log = read_text(stderr_file("cancel"));
  EXPECT_NE(log.find("[imaging::gallery_publish][INFO] gallery publish cancelled after 0 uploads"), std::string::npos);
  EXPECT_NE(log.find("[lumenfold_photographer_lib::imaging::publish::s3_upload][WARN] upload attempt 1/3 failed for "
                     "IMG_1000.JPG (HTTP 503 Service Unavailable); retrying in 500ms"),
            std::string::npos);
  expect_no_secret(*h, "cancel");
}

TEST_F(PublishThroughTheHarness, SixBatchesAtOnceNeverHaveMoreThanFourPutsInFlight) {
  std::vector<std::string> engagements;
  for (int e = 1; e <= 6; ++e) {
    engagements.push_back("eng-" + std::to_string(e));
    write_engagement(3, 0, engagements.back());
  }
  // Without the stall, PUTs could finish too fast to overlap, and the limit would hold without
  // being tested.
  store_.script("*", Fault::stall_for(200ms, Fault::k_always));
  auto h = session("six");
  std::vector<std::size_t> calls;
  for (const auto& engagement : engagements) {
    const auto eligible = h->call("get_eligible_publish_photos", Json{{"engagementId", engagement}});
    const auto slots = presign(eligible, "gal-" + engagement);
    // Does not wait, so earlier batches keep uploading while the next engagement is prepared.
    // Queries and uploads share one counter, so the six uploads have indices 1, 3, 5, 7, 9 and 11.
    calls.push_back(h->start("publish_gallery_uploads",
                             Json{{"engagementId", engagement}, {"uploads", uploads_for(eligible, slots)}}));
  }
  // An upload's answer may already have been read while a later query waited for its own; answer()
  // finds it among the stored lines.
  for (const auto call : calls)
    EXPECT_EQ(h->answer(call)["result"], (Json{{"succeeded", 3}, {"failed", 0}, {"failedIds", Json::array()}}));
  EXPECT_EQ(h->finish(), 0);
  EXPECT_EQ(store_.requests("PUT").size(), 18U);
  EXPECT_LE(store_.peak_puts_in_flight(), 4);
  // The lower bound shows that uploads really ran side by side, so the upper one means something.
  EXPECT_GE(store_.peak_puts_in_flight(), 2);
}

TEST_F(PublishThroughTheHarness, APublishKilledMidBatchIsFoundAndCompletedAtTheNextStart) {
  write_engagement(6, 6);
  // Slows the PUTs so that photos are still waiting when the third upload is reported.
  store_.script("*", Fault::stall_for(300ms, Fault::k_always));
  {
    auto h = session("killed");
    EXPECT_EQ(h->call("mark_publish_started", Json{{"engagementId", "eng-1"}, {"manual", true}}), nullptr);
    EXPECT_EQ(h->call("set_engagement_gallery_id_command", Json{{"engagementId", "eng-1"}, {"cloudGalleryId", "gal-1"}}),
              nullptr);
    const auto eligible = h->call("get_eligible_publish_photos", k_engagement);
    ASSERT_EQ(eligible.size(), 12U);
    const auto slots = presign(eligible);
    h->start("publish_gallery_uploads", Json{{"engagementId", "eng-1"}, {"uploads", uploads_for(eligible, slots)}});
    int uploaded = 0;
    while (uploaded < 3) {
      const auto line = h->next_line();
      ASSERT_TRUE(line) << "the harness ended before three uploads";
      // Matches the raw text, so it depends on the harness printing JSON without spaces after the
      // colon.
      if (line->find(R"("kind":"uploaded")") != std::string::npos) ++uploaded;
    }
    // Also waits for the process to be reaped, so nothing writes to the data folder during the
    // checks below.
    h->kill();
  }

  // The manifest opens cleanly; what is stamped was uploaded, whole.
  EXPECT_EQ(query("PRAGMA quick_check"), "ok");
  ASSERT_TRUE(cache::manifest::Manifest::open(manifest_path()));
  // The three uploads reported before the kill must have been stamped. Twelve would mean that the
  // batch had finished and the kill tested nothing.
  const auto stamped = std::stoi(query("SELECT count(*) FROM photos WHERE status = 'uploaded'"));
  EXPECT_GE(stamped, 3);
  EXPECT_LT(stamped, 12);
  // Keyed by content, so objects with equal bytes share one entry; only the presence of a checksum
  // is asked for below.
  std::map<std::string, std::string> md5_of_stored;
  for (const auto& object : store_.objects()) md5_of_stored[object.content_md5] = object.key;
  // Rowids 1 to 12 are the kept photos; the rejected one is 13 and stays out.
  for (int i = 0; i < 12; ++i) {
    const auto row = query("SELECT id || '|' || coalesce(edited_jpeg_path, '') || '|' || staging_path || '|' || status || '|' || "
                           "coalesce(published_source_sha256, '') FROM photos WHERE rowid = " + std::to_string(i + 1));
    std::vector<std::string> parts;
    // The condition lets start equal the length, so an empty last field is kept: "a||b|c|" has
    // length 7, the starts are 0, 2, 3, 5 and 7, and five parts come out.
    for (std::size_t start = 0, bar; start <= row.size(); start = bar + 1) {
      bar = std::min(row.find('|', start), row.size());
      parts.push_back(row.substr(start, bar - start));
    }
    ASSERT_EQ(parts.size(), 5U) << row;
    // An object may be stored without its row being stamped, when the kill falls between the two,
    // so only the stamped rows are checked.
    if (parts[3] != "uploaded") continue;
    fs::path source = parts[1].empty() ? fs::path(parts[2]) : fs::path(parts[1]);
    // An edited JPEG comes first, then the capture file. A RAW without an edit is published from
    // the JPEG made for it in the gallery-src folder, named after the photo id.
    if (source.extension() == ".CR2") source = data() / "gallery-src" / "eng-1" / (parts[0] + ".jpg");
    EXPECT_EQ(parts[4], hashing::sha256_file(source).value()) << parts[0];
    EXPECT_TRUE(md5_of_stored.contains(hashing::md5_base64_file(source).value())) << parts[0];
  }
  // No gallery source is torn, and no temporary file is left.
  for (const auto& entry : fs::directory_iterator(data() / "gallery-src" / "eng-1")) {
    EXPECT_EQ(entry.path().extension(), ".jpg") << entry.path();
    const auto bytes = read_text(entry.path());
    // A file cut short by the kill would show here, since it has to decode as an image.
    EXPECT_TRUE(imaging::media::jpeg::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())))
        << entry.path();
  }

  // The next start finds the publish and completes what is still eligible.
  store_.clear_script();
  auto h = session("resumed");
  // The started mark and the gallery id were written by the killed process, so finding them here
  // shows that they reached the disk before the kill.
  EXPECT_EQ(h->call("list_interrupted_publishes", Json::object()),
            (Json::array({Json{{"engagementId", "eng-1"}, {"recoveryAttempts", 0}}})));
  EXPECT_EQ(h->call("record_publish_resume_attempt", k_engagement), (Json{{"attempts", 1}, {"exhausted", false}}));
  EXPECT_EQ(h->call("mark_publish_started", Json{{"engagementId", "eng-1"}, {"manual", false}}), nullptr);
  EXPECT_EQ(h->call("get_engagement_gallery_id", k_engagement), "gal-1");
  const auto eligible = h->call("get_eligible_publish_photos", k_engagement);
  ASSERT_EQ(eligible.size(), 12U);  // no cloud id was stored before the kill
  const auto slots = presign(eligible);
  const auto result =
      h->call("publish_gallery_uploads", Json{{"engagementId", "eng-1"}, {"uploads", uploads_for(eligible, slots)}});
  // Photos stamped before the kill are part of this batch again and count as succeeded too.
  EXPECT_EQ(result["succeeded"], 12);
  complete_and_store(*h, eligible, slots, result["failedIds"]);
  EXPECT_EQ(h->call("get_eligible_publish_photos", k_engagement), Json::array());
  EXPECT_EQ(h->call("clear_publish_state", k_engagement), nullptr);
  EXPECT_EQ(h->call("list_interrupted_publishes", Json::object()), Json::array());
  EXPECT_EQ(h->finish(), 0);
  // Checks the manifest directly after exit: twelve rows have both the stamp and a cloud id, and
  // the rejected photo is not among them.
  EXPECT_EQ(query("SELECT count(*) FROM photos WHERE status = 'uploaded' AND gallery_photo_id IS NOT NULL"), "12");
}

}  // namespace
