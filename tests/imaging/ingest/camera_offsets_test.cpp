/*
 * Tests the command that deletes a camera's photo rows from an engagement's manifest. One test
 * follows the answer and the log line of two deletions in a row; the other holds a cull claim and
 * checks that deletion is refused until the claim ends.
 */
#include "imaging/ingest/camera_offsets.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "imaging/bucketing/engagement_fixture.hpp"
#include "lib/dispatch_probe.hpp"
#include "logging/log_capture.hpp"
#include "support/app_fixture.hpp"

namespace {


std::string delete_body(const lib::AppHandle& app, const std::string& body) {
  return test_support::describe(test_support::call_command(
      app, "delete_uploads_for_camera_offset",
      nlohmann::json{{"engagementId", "eng-1"}, {"cameraOffsetId", body}}.dump()));
}

TEST(DeleteUploadsForCameraOffset, LogsEveryDeletionEvenOfNothing) {
  bucketing_test::Engagement engagement;
  engagement.add(bucketing_test::Photo{"a1", "2024-05-01T10:00:00Z", "cam-A"});
  engagement.add(bucketing_test::Photo{"a2", "2024-05-01T10:00:01Z", "cam-A"});
  const auto app = test_support::app_at(engagement.data_dir());
  // Capturing must begin before the first deletion and stop before the events are read.
  lf_test::LogCapture log;
  EXPECT_EQ(delete_body(app, "cam-A"), "resolved 2");
  // The rows are already gone, so the repeat resolves with 0 instead of failing, and it must still
  // leave its own log line.
  EXPECT_EQ(delete_body(app, "cam-A"), "resolved 0");
  log.stop();
  std::vector<std::string> lines;
  for (const auto& e : log.events())
    if (e.message.find("photo manifest rows for camera_offset") != std::string::npos) lines.push_back(e.message);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("deleted 2 photo manifest rows for camera_offset cam-A in engagement eng-1"), std::string::npos);
  EXPECT_NE(lines[1].find("deleted 0 photo manifest rows for camera_offset cam-A in engagement eng-1"), std::string::npos);
}

TEST(DeleteUploadsForCameraOffset, IsRefusedWhileACullOfTheEngagementRuns) {
  bucketing_test::Engagement engagement;
  engagement.add(bucketing_test::Photo{"a1", "2024-05-01T10:00:00Z", "cam-A"});
  const auto app = test_support::app_at(engagement.data_dir());
  {
    // The claim lasts as long as slot, so the inner block marks the time the cull counts as
    // running. Once it closes, the same deletion goes through and removes the one row.
    const auto slot = app.app_state().claim_cull("eng-1");
    EXPECT_EQ(delete_body(app, "cam-A"),
              R"(rejected {"code":"cull_in_progress","message":"Cull in progress for engagement eng-1: manual verdict )"
              R"(and bucket changes are locked while the pipeline is running"})");
    EXPECT_EQ(engagement.query("SELECT count(*) FROM photos"), "1");
    // The decisions stay open: they touch no photo.
    EXPECT_EQ(test_support::describe(test_support::call_command(
                  app, "skip_camera_for_engagement", R"({"engagementId":"eng-1","cameraOffsetId":"cam-A"})")),
              "resolved null");
  }
  EXPECT_EQ(delete_body(app, "cam-A"), "resolved 1");
}

}  // namespace
