// Parts 10.104 and 10.105: the cloud student assignments, the gallery ids
// and the publish marker.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

#include "logging/log_capture.hpp"
#include "publish_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using publish_test::Json;
using publish_test::PublishFixture;

const std::string k_null = "resolved null";
// Shares its error code with the missing-row reply below, so the tests compare the full text to
// tell which check failed.
const std::string k_no_manifest =
    R"(rejected {"code":"engagement_not_found","message":"no session manifest for engagement eng-1"})";
const std::string k_no_row =
    R"(rejected {"code":"engagement_not_found","message":"engagement_state row missing for engagement_id=eng-1"})";

// Stops the capture, so it belongs after the last command of a test. Cutting at the first bracket
// followed by a space removes the level as well, so the expected lines hold the message alone.
std::vector<std::string> gallery_lines(lf_test::LogCapture& log) {
  log.stop();
  std::vector<std::string> out;
  for (const auto& line : log.file_lines())
    if (line.find("[imaging::gallery_publish]") != std::string::npos) out.push_back(line.substr(line.find("] ") + 2));
  return out;
}

// --- Each engagement command without a manifest, and without a state row ------

struct FrameCase {
  std::string command;
  std::string args;
  // The reply once the manifest exists but its engagement_state table has no row.
  std::string without_row;
};

class PublishRecordFrame : public PublishFixture, public testing::WithParamInterface<FrameCase> {};

// The order matters: the first call runs before anything is on disk and must leave it so, and the
// manifest is created afterwards for the second call.
TEST_P(PublishRecordFrame, NoManifestFailsAndCreatesNothingNoRowAsSpecified) {
  const auto& c = GetParam();
  EXPECT_EQ(call(c.command, c.args), k_no_manifest);
  EXPECT_FALSE(fs::exists(data()));
  // The false argument gives a manifest without the state row.
  make_manifest("eng-1", false);
  EXPECT_EQ(call(c.command, c.args), c.without_row);
  // A command that needs the row reports its absence and doesn't insert one.
  EXPECT_EQ(query("SELECT count(*) FROM engagement_state"), "0");
}

// Commands that change the engagement's own state fail without its row. Reading the gallery id
// answers null instead, and the photo commands succeed because their empty lists have no work to
// do. Both values of manual are listed, since either needs the row.
INSTANTIATE_TEST_SUITE_P(
    Table, PublishRecordFrame,
    testing::Values(
        FrameCase{"get_engagement_gallery_id", R"({"engagementId":"eng-1"})", k_null},
        FrameCase{"set_engagement_gallery_id_command", R"({"engagementId":"eng-1","cloudGalleryId":"g"})", k_no_row},
        FrameCase{"set_gallery_photo_ids", R"({"engagementId":"eng-1","entries":[]})", k_null},
        FrameCase{"clear_gallery_photo_ids", R"({"engagementId":"eng-1","entries":[]})", k_null},
        FrameCase{"mark_publish_started", R"({"engagementId":"eng-1","manual":true})", k_no_row},
        FrameCase{"mark_publish_started", R"({"engagementId":"eng-1","manual":false})", k_no_row},
        FrameCase{"clear_publish_state", R"({"engagementId":"eng-1"})", k_no_row},
        FrameCase{"record_publish_resume_attempt", R"({"engagementId":"eng-1"})", k_no_row},
        FrameCase{"apply_cloud_student_assignments", R"({"engagementId":"eng-1","entries":[]})", "resolved 0"}));

// --- Gallery ids ---------------------------------------------------------------

class PublishRecord : public PublishFixture {};

// An empty id is a stored value: it reads back as "" and not as the null of an id that was never
// set.
TEST_F(PublishRecord, TheGalleryIdIsStoredAsGivenEvenEmpty) {
  make_manifest();
  EXPECT_EQ(call("get_engagement_gallery_id"), k_null);
  EXPECT_EQ(call("set_engagement_gallery_id_command", R"({"engagementId":"eng-1","cloudGalleryId":"gal-1"})"), k_null);
  EXPECT_EQ(call("get_engagement_gallery_id"), R"(resolved "gal-1")");
  EXPECT_EQ(call("set_engagement_gallery_id_command", R"({"engagementId":"eng-1","cloudGalleryId":""})"), k_null);
  EXPECT_EQ(call("get_engagement_gallery_id"), R"(resolved "")");
  EXPECT_EQ(call("get_engagement_gallery_id", R"({"engagementId":"bad id"})"),
            R"(rejected {"code":"engagement_not_found","message":"invalid engagement id: not a single path segment"})");
}

// Entries are handled one by one, so the unknown photo in the middle is logged while the ones
// before and after it are stored. An old id is overwritten, and a rejected photo accepts an id
// too.
TEST_F(PublishRecord, SetGalleryPhotoIdsStoresEachEntryAndLogsTheOnesThatFail) {
  lf_test::LogCapture log;
  make_manifest();
  add_photo("p1", "/c/1.jpg", "2024-05-01T10:00:00Z", "kept", "gallery_photo_id = 'old'");
  add_photo("p3", "/c/3.jpg", "2024-05-01T10:00:01Z", "rejected");
  // An entry may be an object, where an extra key is ignored, or an array with the photo id first
  // and the cloud id second.
  EXPECT_EQ(call("set_gallery_photo_ids",
                 R"({"engagementId":"eng-1","entries":[{"photoId":"p1","cloudPhotoId":"c1","extra":1},)"
                 R"({"photoId":"missing","cloudPhotoId":"c2"},["p3","c3"]]})"),
            k_null);
  EXPECT_EQ(photo_column("p1", "gallery_photo_id"), "c1");
  EXPECT_EQ(photo_column("p3", "gallery_photo_id"), "c3");
  EXPECT_EQ(gallery_lines(log),
            std::vector<std::string>{"failed to stamp gallery_photo_id for photo missing: Photo not found: missing"});
}

TEST_F(PublishRecord, MalformedEntriesRefuseTheWholeCall) {
  make_manifest();
  add_photo("p1", "/c/1.jpg", "2024-05-01T10:00:00Z");
  EXPECT_EQ(call("set_gallery_photo_ids",
                 R"({"engagementId":"eng-1","entries":[{"photoId":"p1","cloudPhotoId":"c1"},{"photoId":"p1"}]})"),
            R"(rejected "invalid args `entries` for command `set_gallery_photo_ids`: missing field `cloudPhotoId`")");
  // The first entry was well formed, yet nothing was stored: all entries are parsed before the
  // first write.
  EXPECT_EQ(photo_column("p1", "gallery_photo_id"), "");
  // A number isn't turned into a string, so the photo id must arrive as text.
  EXPECT_EQ(call("clear_gallery_photo_ids", R"({"engagementId":"eng-1","entries":[{"photoId":1,"cloudPhotoId":"c"}]})"),
            R"(rejected "invalid args `entries` for command `clear_gallery_photo_ids`: invalid type: number, )"
            R"(expected a string")");
}

TEST_F(PublishRecord, ClearingACloudIdUndoesTheUploadAndStepsTheStatusBack) {
  lf_test::LogCapture log;
  make_manifest();
  // Gives each photo its own cloud id and fills the three upload columns, so that clearing has
  // something to remove in each of them.
  const auto with = [&](const std::string& id) {
    return "gallery_photo_id = 'c-" + id + "', uploaded_at = 'x', published_source_sha256 = 'ab'";
  };
  // Has both an edit and an export name. The edit decides, so the status goes back to "edited".
  add_photo("edited", "/c/1.jpg", "2024-05-01T10:00:00Z", "kept",
            with("edited") + ", status = 'uploaded', edited_jpeg_path = '/e/1.jpg', export_filename = 'x'");
  add_photo("exported", "/c/2.jpg", "2024-05-01T10:00:01Z", "kept",
            with("exported") + ", status = 'uploaded', export_filename = 'x'");
  add_photo("plain", "/c/3.jpg", "2024-05-01T10:00:02Z", "kept", with("plain") + ", status = 'uploaded'");
  // The status isn't "uploaded", so it must stay as it is even though the row has no edit path to
  // derive "edited" from.
  add_photo("was-edited", "/c/4.jpg", "2024-05-01T10:00:03Z", "kept", with("was-edited") + ", status = 'edited'");
  // The request below names a different cloud id for this photo. Both ids must match before a row
  // is cleared, which protects an id stored in the meantime.
  add_photo("other-id", "/c/5.jpg", "2024-05-01T10:00:04Z", "kept", with("other-id") + ", status = 'uploaded'");
  EXPECT_EQ(call("clear_gallery_photo_ids",
                 R"({"engagementId":"eng-1","entries":[{"photoId":"edited","cloudPhotoId":"c-edited"},)"
                 R"({"photoId":"exported","cloudPhotoId":"c-exported"},{"photoId":"plain","cloudPhotoId":"c-plain"},)"
                 R"({"photoId":"was-edited","cloudPhotoId":"c-was-edited"},)"
                 R"({"photoId":"other-id","cloudPhotoId":"c-someone-else"},{"photoId":"nobody","cloudPhotoId":"c"}]})"),
            k_null);
  EXPECT_EQ(photo_column("edited", "status"), "edited");
  EXPECT_EQ(photo_column("exported", "status"), "exported_for_editor");
  EXPECT_EQ(photo_column("plain", "status"), "ingested");
  EXPECT_EQ(photo_column("was-edited", "status"), "edited");
  // Each column gets its own coalesce because joining with NULL gives NULL in SQL. Without it, one
  // cleared column would hide another that was still set.
  for (const std::string id : {"edited", "exported", "plain", "was-edited"})
    EXPECT_EQ(photo_column(id, "coalesce(gallery_photo_id, '') || coalesce(uploaded_at, '') || "
                               "coalesce(published_source_sha256, '')"),
              "")
        << id;
  EXPECT_EQ(photo_column("other-id", "gallery_photo_id"), "c-other-id");
  EXPECT_EQ(photo_column("other-id", "status"), "uploaded");
  EXPECT_EQ(call("clear_gallery_photo_ids", R"({"engagementId":"eng-1","entries":[]})"), k_null);
  // Of six entries, the one with the wrong cloud id and the one for an unknown photo don't count,
  // and neither causes a warning. An empty list still logs its line.
  EXPECT_EQ(gallery_lines(log), (std::vector<std::string>{"clear_gallery_photo_ids: cleared 4 of 6 for engagement eng-1",
                                                           "clear_gallery_photo_ids: cleared 0 of 0 for engagement eng-1"}));
}

// --- The publish marker --------------------------------------------------------

TEST_F(PublishRecord, TheMarkerAndItsResumeCounter) {
  lf_test::LogCapture log;
  make_manifest();
  EXPECT_EQ(call("clear_publish_state"), k_null);  // not set: fine
  // The coalesce turns an unset marker into visible text. Otherwise the whole joined value would
  // be NULL and the counter lost.
  EXPECT_EQ(state_column("coalesce(publish_state, 'NULL') || ' ' || publish_recovery_attempts"), "NULL 0");
  EXPECT_EQ(call("mark_publish_started", R"({"engagementId":"eng-1","manual":true})"), k_null);
  EXPECT_EQ(state_column("publish_state || ' ' || publish_recovery_attempts"), "publishing 0");
  // Three attempts are allowed: the third answers exhausted false, the fourth true. The counter
  // keeps rising past the limit.
  for (int n = 1; n <= 5; ++n)
    EXPECT_EQ(call("record_publish_resume_attempt"),
              "resolved {\"attempts\":" + std::to_string(n) + ",\"exhausted\":" + (n > 3 ? "true" : "false") + "}");
  // Running out of attempts doesn't clear the marker, so the caller has to do that itself.
  EXPECT_EQ(state_column("publish_state"), "publishing");
  // An automatic start keeps the count at 5, so resuming can't renew its own allowance. The manual
  // start below sets it back to 0.
  EXPECT_EQ(call("mark_publish_started", R"({"engagementId":"eng-1","manual":false})"), k_null);
  EXPECT_EQ(state_column("publish_recovery_attempts"), "5");
  EXPECT_EQ(call("mark_publish_started", R"({"engagementId":"eng-1","manual":true})"), k_null);
  EXPECT_EQ(state_column("publish_recovery_attempts"), "0");
  EXPECT_EQ(call("record_publish_resume_attempt"), R"(resolved {"attempts":1,"exhausted":false})");
  EXPECT_EQ(call("record_publish_resume_attempt"), R"(resolved {"attempts":2,"exhausted":false})");
  EXPECT_EQ(call("mark_publish_started", R"({"engagementId":"eng-1","manual":false})"), k_null);
  EXPECT_EQ(state_column("publish_recovery_attempts"), "2");
  EXPECT_EQ(call("list_interrupted_publishes", "{}"), R"(resolved [{"engagementId":"eng-1","recoveryAttempts":2}])");
  // Clearing resets the counter together with the marker, here from 2 to 0.
  EXPECT_EQ(call("clear_publish_state"), k_null);
  EXPECT_EQ(state_column("coalesce(publish_state, 'NULL') || ' ' || publish_recovery_attempts"), "NULL 0");
  EXPECT_EQ(call("list_interrupted_publishes", "{}"), "resolved []");
  // The warning starts with the fourth attempt, so the five calls above leave two lines, and the
  // later attempts 1 and 2 add none.
  EXPECT_EQ(gallery_lines(log), (std::vector<std::string>{"publish resume cap hit for engagement=eng-1 (attempts=4)",
                                                           "publish resume cap hit for engagement=eng-1 (attempts=5)"}));
}

// One unusable entry in the sessions folder must not hide the others. The folder is filled with a
// bad id, a missing manifest, a plain file and an unreadable database, and the call still
// succeeds.
TEST_F(PublishRecord, InterruptedPublishesSkipWhatIsNotAnEngagementWithAManifest) {
  EXPECT_EQ(call("list_interrupted_publishes", "{}"), "resolved []");  // no sessions folder
  make_manifest("eng-1");
  // Has a manifest but never gets a marker, so it must be absent from the result.
  make_manifest("eng-2");
  make_manifest("eng-3");
  EXPECT_EQ(call("mark_publish_started", R"({"engagementId":"eng-1","manual":true})"), k_null);
  EXPECT_EQ(call("mark_publish_started", R"({"engagementId":"eng-3","manual":true})"), k_null);
  // A second marked row in one manifest counts too, under its own id.
  test_support::execute_sql(manifest_path("eng-3"),
                            "INSERT INTO engagement_state (engagement_id, state, created_at, updated_at, "
                            "publish_state, publish_recovery_attempts) VALUES ('eng-3b', 'collecting', 'x', 'x', "
                            "'publishing', 2);");
  fs::create_directories(data() / "sessions" / "not an id");
  fs::create_directories(data() / "sessions" / "eng-empty");
  std::ofstream(data() / "sessions" / "plain-file") << "x";
  fs::create_directories(data() / "sessions" / "eng-broken");
  // The file has the right name but isn't a SQLite database, so this folder passes the existence
  // check and fails when the manifest is read.
  std::ofstream(data() / "sessions" / "eng-broken" / "manifest.sqlite") << "not a database at all, not at all";
  auto listed = result("list_interrupted_publishes", "{}");
  std::vector<std::string> got;
  for (const auto& entry : listed)
    got.push_back(entry["engagementId"].get<std::string>() + "=" + std::to_string(entry["recoveryAttempts"].get<int>()));
  // Sorted here so that the test doesn't depend on the order in which the folders are visited.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"eng-1=0", "eng-3=0", "eng-3b=2"}));
  // The scan must not create a database in a folder that has none.
  EXPECT_FALSE(fs::exists(data() / "sessions" / "eng-empty" / "manifest.sqlite"));
}

// --- Cloud student assignments --------------------------------------------------

class CloudAssignments : public PublishFixture {
 protected:
  void SetUp() override {
    make_manifest();
    // Starts with a manual student and a burst index, both of which a cloud assignment has to
    // replace or clear. The text 'before' isn't a time, so any new stamp is easy to spot.
    add_photo("a", "/c/a.jpg", "2024-05-01T10:00:00Z", "kept",
              "gallery_photo_id = 'c-a', bucket_student_id = 'C', bucket_confidence = 'manual_override', "
              "burst_index = 4, updated_at = 'before'");
    add_photo("b", "/c/b.jpg", "2024-05-01T10:00:01Z", "kept",
              "gallery_photo_id = 'c-b', bucket_student_id = NULL, bucket_confidence = 'high', updated_at = 'before'");
    // Has no cloud id, so no entry can match it and its student must survive every test step.
    add_photo("local", "/c/l.jpg", "2024-05-01T10:00:02Z", "kept", "bucket_student_id = 'Z'");
  }
  std::string apply(const std::string& entries) {
    return call("apply_cloud_student_assignments", R"({"engagementId":"eng-1","entries":)" + entries + "}");
  }
};

// Entries run in order and each real change counts. Photo a goes from C to A and then to B, which
// makes 2. The entry for b changes nothing, and c-none matches no photo.
TEST_F(CloudAssignments, OnlyChangesCountAndTheLastEntryWins) {
  lf_test::LogCapture log;
  EXPECT_EQ(apply(R"([{"cloudPhotoId":"c-a","studentId":"A"},{"cloudPhotoId":"c-a","studentId":"B"},)"
                  R"({"cloudPhotoId":"c-b"},["c-none","S"]])"),
            "resolved 2");
  // The cloud assignment overrides the manual one: the confidence drops from manual_override to
  // high, and the burst index is cleared.
  EXPECT_EQ(photo_column("a", "bucket_student_id || ' ' || bucket_confidence || ' ' || coalesce(burst_index, 'NULL')"),
            "B high NULL");
  EXPECT_EQ(photo_column("a", "cull_decision"), "kept");
  // b had no student and the entry said none: untouched, confidence kept.
  EXPECT_EQ(photo_column("b", "coalesce(bucket_student_id, 'NULL') || ' ' || bucket_confidence || ' ' || updated_at"),
            "NULL high before");
  const auto stamped = photo_column("a", "updated_at");
  // Repeating the current student counts as no change and leaves updated_at alone, so the same
  // list can be sent again without touching rows.
  EXPECT_EQ(apply(R"([{"cloudPhotoId":"c-a","studentId":"B"}])"), "resolved 0");
  EXPECT_EQ(photo_column("a", "updated_at"), stamped);
  // Null removes the student and sets the confidence to unassigned. Photo b kept "high" above
  // because its student was already empty.
  EXPECT_EQ(apply(R"([{"cloudPhotoId":"c-a","studentId":null}])"), "resolved 1");
  EXPECT_EQ(photo_column("a", "coalesce(bucket_student_id, 'NULL') || ' ' || bucket_confidence"), "NULL unassigned");
  EXPECT_EQ(apply("[]"), "resolved 0");
  EXPECT_EQ(photo_column("local", "bucket_student_id"), "Z");
  EXPECT_EQ(gallery_lines(log),
            (std::vector<std::string>{"apply_cloud_student_assignments: changed 2 of 4 for engagement eng-1",
                                      "apply_cloud_student_assignments: changed 0 of 1 for engagement eng-1",
                                      "apply_cloud_student_assignments: changed 1 of 1 for engagement eng-1",
                                      "apply_cloud_student_assignments: changed 0 of 0 for engagement eng-1"}));
}

TEST_F(CloudAssignments, AnEntryWithoutACloudIdRefusesTheWholeCall) {
  EXPECT_EQ(apply(R"([{"cloudPhotoId":"c-a","studentId":"A"},{"studentId":"B"}])"),
            R"(rejected "invalid args `entries` for command `apply_cloud_student_assignments`: missing field )"
            R"(`cloudPhotoId`")");
  // The valid first entry wasn't applied either, since parsing fails before the database is
  // changed.
  EXPECT_EQ(photo_column("a", "bucket_student_id"), "C");
}

// The entries are applied as one unit. RAISE(ABORT) undoes just the failing statement, so a can be
// back at C only if the earlier update is rolled back with it.
TEST_F(CloudAssignments, AFailingDatabaseLeavesEveryPhotoAsItWas) {
  // A trigger fails the second update half-way through the entries.
  sql("CREATE TRIGGER fail_b BEFORE UPDATE OF bucket_student_id ON photos WHEN OLD.id = 'b' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The order matters: a is updated first and b fails, so there is a finished change to undo.
  const auto answer = apply(R"([{"cloudPhotoId":"c-a","studentId":"A"},{"cloudPhotoId":"c-b","studentId":"B"}])");
  // Compares the start alone, so the test doesn't depend on the wording that follows the prefix.
  EXPECT_EQ(answer.rfind(R"(rejected {"code":"manifest_unavailable","message":"SQLite error: )", 0), 0U) << answer;
  EXPECT_EQ(photo_column("a", "bucket_student_id"), "C");
  EXPECT_EQ(photo_column("b", "coalesce(bucket_student_id, 'NULL')"), "NULL");
}

}  // namespace
