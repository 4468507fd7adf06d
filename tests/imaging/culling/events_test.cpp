/*
 * Drives the application's cull event sink against an emitter that records events instead of
 * sending them, then compares event names and payloads as exact JSON text. Key names, key order
 * and left-out keys are therefore all part of what is checked. The last test does the same for the
 * summary that ends a run.
 */
#include "imaging/culling/events.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "imaging/culling/cull_summary.hpp"
#include "lib/dispatch_probe.hpp"

namespace imaging::culling {
namespace {

TEST(CullEvents, TheApplicationSinkEmitsBothEventsWithTheirPayloads) {
  auto emitter = std::make_shared<test_support::RecordingEmitter>();
  lib::AppConfig config;
  config.emitter = emitter;
  AppCullEventSink sink{lib::AppHandle(config)};

  sink.progress({"eng-1", 2, 5, "writing", 3, 4, 6, 1, "unknown"});
  // With nullopt the lowCoverageStudentId key is left out altogether; it is not written as null.
  sink.progress({"eng-1", 3, 5, "writing", 3, 4, 6, 1, std::nullopt});
  sink.cancelled({"eng-1", 3});

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"cull-progress",
       R"({"engagementId":"eng-1","completedBuckets":2,"totalBuckets":5,"currentPhase":"writing","kept":3,"rejected":4,"review":6,"reshootBuckets":1,"lowCoverageStudentId":"unknown"})"},
      {"cull-progress",
       R"({"engagementId":"eng-1","completedBuckets":3,"totalBuckets":5,"currentPhase":"writing","kept":3,"rejected":4,"review":6,"reshootBuckets":1})"},
      {"cull-cancelled", R"({"engagementId":"eng-1","completedBuckets":3})"},
  };
  EXPECT_EQ(emitter->events(), expected);
}

TEST(CullEvents, AFailedEmitDoesNotReachTheRun) {
  auto emitter = std::make_shared<test_support::RecordingEmitter>();
  emitter->fail_with("window gone");
  lib::AppConfig config;
  config.emitter = emitter;
  AppCullEventSink sink{lib::AppHandle(config)};
  // The call must return normally although the emit fails, and the single attempt shows it was
  // neither skipped nor repeated.
  sink.cancelled({"eng-1", 0});
  EXPECT_EQ(emitter->attempts(), 1);
}

TEST(CullSummaryJson, WritesTheFieldsInOrder) {
  const CullSummary summary{2, 9, 3, 4, 2, 1, 0, {"S1", "unknown"}, 1234};
  // ordered_json keeps the order in which keys were added; plain json would sort them and hide a
  // changed order.
  EXPECT_EQ(nlohmann::ordered_json(summary).dump(),
            R"({"buckets":2,"photos":9,"kept":3,"rejected":4,"undecided":2,"failed":1,"reshoot_buckets":0,"low_coverage_buckets":["S1","unknown"],"elapsed_ms":1234})");
}

}  // namespace
}  // namespace imaging::culling
