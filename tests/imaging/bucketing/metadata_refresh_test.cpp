/*
 * Tests the command that reads capture data from the staged files again and then redoes the
 * buckets. The main test gives each photo a file with a different problem, runs the command once,
 * and compares the row, the bucket and the log for each outcome. A file that cannot be used leaves
 * its row as it was, while a readable one with gaps updates what it can. The other two tests cover
 * an engagement without a manifest and one whose cull is running.
 */
#include "imaging/bucketing/metadata_refresh.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "imaging/bucketing/engagement_fixture.hpp"
#include "lib/dispatch_probe.hpp"
#include "logging/log_capture.hpp"
#include "support/app_fixture.hpp"
#include "support/camera_fixtures.hpp"

namespace {

namespace camera = test_support::camera;
namespace fs = std::filesystem;
using bucketing_test::Engagement;
using bucketing_test::Photo;

std::string refresh(const lib::AppHandle& app, const std::string& engagement) {
  return test_support::describe(test_support::call_command(app, "refresh_engagement_metadata",
                                                           nlohmann::json{{"engagementId", engagement}}.dump()));
}

TEST(RefreshEngagementMetadata, RereadsEachFileThenRebucketsWithTheNewTimes) {
  Engagement engagement;
  const fs::path files = engagement.data_dir() / "files";
  fs::create_directories(files);
  // The camera's EXIF says 12:34:56+02:00, that is 10:34:56Z, serial QX7730042.
  camera::write_file(files / "moved.JPG", camera::jpeg(16, 16, camera::exif_tiff(camera::typical_exif())));
  // This file keeps its serial but loses DateTimeOriginal, so the refresh has a new serial to
  // store and no new time.
  camera::ExifSpec no_time = camera::typical_exif();
  std::erase_if(no_time.exif, [](const camera::Field& f) { return f.tag == camera::tag::k_date_time_original; });
  camera::write_file(files / "no-time.cr2", camera::tiff_raw(camera::TiffShape::Cr2, {.exif = no_time}));
  camera::write_file(files / "no-serial.jpeg", camera::jpeg(16, 16));
  // The content is a readable JPEG with full EXIF, so only the .tif extension can be the reason
  // this file is skipped.
  camera::write_file(files / "scan.tif", camera::jpeg(16, 16, camera::exif_tiff(camera::typical_exif())));

  engagement.add(bucketing_test::Window{"s-early", "2024-05-01T09:00:00Z", "2024-05-01T09:30:00Z"});
  engagement.add(bucketing_test::Window{"s-late", "2024-05-01T10:30:00Z", "2024-05-01T11:00:00Z"});
  // All five photos start between 09:10 and 09:14, inside the s-early window. Only "moved" has a
  // file with another time, 10:34:56Z, which falls into s-late.
  engagement.add(Photo{"moved", "2024-05-01T09:10:00Z", std::nullopt, (files / "moved.JPG").string()});
  // gone.jpg is never written, which makes this the unreadable path.
  engagement.add(Photo{"gone", "2024-05-01T09:11:00Z", std::nullopt, (files / "gone.jpg").string()});
  engagement.add(Photo{"no-time", "2024-05-01T09:12:00Z", std::nullopt, (files / "no-time.cr2").string()});
  engagement.add(Photo{"no-serial", "2024-05-01T09:13:00Z", std::nullopt, (files / "no-serial.jpeg").string()});
  engagement.add(Photo{"scan", "2024-05-01T09:14:00Z", std::nullopt, (files / "scan.tif").string()});
  // Gives every row known old values, so that a row left alone can be told from one that was
  // rewritten.
  engagement.sql("UPDATE photos SET camera_serial = 'old-serial', exif_json = '{\"old\":1}'");

  lf_test::LogCapture log;
  // All five count as processed and assigned: skipping a file only skips its metadata, and the
  // photo is still bucketed by the time it already has.
  EXPECT_EQ(refresh(test_support::app_at(engagement.data_dir()), "eng-1"),
            R"(resolved {"photosProcessed":5,"photosAssignedHigh":5,"photosUnassigned":0,)"
            R"("photosUnassignedOverlap":0,"photosSkippedManualOverride":0})");
  log.stop();

  // The last field is 1 while exif_json still holds the old value and 0 once it has been replaced.
  // A NULL serial is spelled out because || with NULL would make the whole text NULL.
  const auto row = [&](const std::string& id) {
    return engagement.query("SELECT capture_time || ' ' || coalesce(camera_serial, 'NULL') || ' ' || "
                            "(exif_json = '{\"old\":1}') FROM photos WHERE id = '" + id + "'");
  };
  EXPECT_EQ(row("moved"), "2024-05-01T10:34:56Z qx7730042 0");
  EXPECT_EQ(engagement.bucket_of("moved"), "high s-late");
  EXPECT_EQ(row("gone"), "2024-05-01T09:11:00Z old-serial 1");
  EXPECT_EQ(engagement.bucket_of("gone"), "high s-early");
  // Without a time in the file the old capture time stays, but the serial and the EXIF are
  // replaced.
  EXPECT_EQ(row("no-time"), "2024-05-01T09:12:00Z qx7730042 0");
  // A file with no EXIF clears the old serial rather than keeping it, while the capture time is
  // kept.
  EXPECT_EQ(row("no-serial"), "2024-05-01T09:13:00Z NULL 0");
  EXPECT_EQ(row("scan"), "2024-05-01T09:14:00Z old-serial 1");

  std::vector<std::string> warnings;
  bool completed = false;
  for (const auto& e : log.events()) {
    if (e.level == 4 && e.message.find("metadata refresh: skipping") != std::string::npos) warnings.push_back(e.message);
    completed = completed || e.message.find("metadata refresh complete for engagement=eng-1 (5 photos)") != std::string::npos;
  }
  // Only the missing file and the unsupported one are reported, in the order the photos were
  // added. The files with gaps in their metadata are not skipped.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("skipping " + (files / "gone.jpg").string() +
                             " (staging path unreadable or unsupported format)"),
            std::string::npos);
  EXPECT_NE(warnings[1].find("skipping " + (files / "scan.tif").string()), std::string::npos);
  EXPECT_TRUE(completed);
}

// A refresh creates the manifest if there is none, where the manual bucket commands refuse with
// engagement_not_found. The counts are then all zero.
TEST(RefreshEngagementMetadata, ANewEngagementGetsAnEmptyManifest) {
  test_support::TempDir data;
  EXPECT_EQ(refresh(test_support::app_at(data.path()), "eng-new"),
            R"(resolved {"photosProcessed":0,"photosAssignedHigh":0,"photosUnassigned":0,)"
            R"("photosUnassignedOverlap":0,"photosSkippedManualOverride":0})");
  EXPECT_TRUE(fs::exists(data.path() / "sessions" / "eng-new" / "manifest.sqlite"));
}

TEST(RefreshEngagementMetadata, IsRefusedWhileACullOfTheEngagementRuns) {
  test_support::TempDir data;
  const auto app = test_support::app_at(data.path());
  // The claim lives in the app's state, so the command has to run on this same app, and slot has
  // to stay in scope while it does.
  const auto slot = app.app_state().claim_cull("eng-1");
  EXPECT_EQ(refresh(app, "eng-1"),
            R"(rejected {"code":"cull_in_progress","message":"Cull in progress for engagement eng-1: manual verdict )"
            R"(and bucket changes are locked while the pipeline is running"})");
  // The refusal comes before the manifest is opened, since opening it would have created this
  // folder.
  EXPECT_FALSE(fs::exists(data.path() / "sessions"));
}

}  // namespace
