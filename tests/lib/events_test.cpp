#include "base/lock_recover.hpp"
#include "lib/events.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>

#include "lib/dispatch_probe.hpp"

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

lib::AppConfig config_with(std::shared_ptr<lib::EventEmitter> emitter) {
  lib::AppConfig config;
  config.emitter = std::move(emitter);
  return config;
}

struct Fixture {
  std::shared_ptr<test_support::RecordingEmitter> emitter = std::make_shared<test_support::RecordingEmitter>();
  lib::AppHandle app{config_with(emitter)};
};

TEST(EmitOrWarn, EveryIndexEmitsUnderItsName) {
  Fixture f;
  for (std::uint8_t i = 0; i < 10; ++i) lib::emit_or_warn(f.app, i, nlohmann::json{{"i", i}});
  const Events expected = {
      {"cull-progress", R"({"i":0})"},          {"cull-cancelled", R"({"i":1})"},
      {"cull-finished", R"({"i":2})"},          {"ingest-progress", R"({"i":3})"},
      {"model-download-progress", R"({"i":4})"}, {"gallery-publish-progress", R"({"i":5})"},
      {"bridge-send-progress", R"({"i":6})"},   {"bridge-inbox-event", R"({"i":7})"},
      {"bridge-status-event", R"({"i":8})"},    {"bucket-progress", R"({"i":9})"},
  };
  EXPECT_EQ(f.emitter->events(), expected);
}

TEST(EmitOrWarn, WithoutTargetsEmittingStillSucceeds) {
  const lib::AppHandle app;
  EXPECT_TRUE(app.emit("cull-progress", nlohmann::ordered_json::object()));
  lib::emit_or_warn(app, lib::k_cull_progress, nlohmann::json::object());
}

struct Exploding {};
void to_json(nlohmann::ordered_json&, const Exploding&) { throw std::runtime_error("writer failed"); }

TEST(EmitOrWarn, FailuresGoNoFurtherThanTheLog) {
  Fixture f;
  f.emitter->fail_with("web view gone");
  lib::emit_or_warn(f.app, lib::k_bucket_progress, nlohmann::json{{"done", 1}});
  EXPECT_EQ(f.emitter->attempts(), 1);

  // Payloads that cannot be written never reach the emitter.
  lib::emit_or_warn(f.app, lib::k_bucket_progress, nlohmann::json("\xff\xfe"));
  lib::emit_or_warn(f.app, lib::k_bucket_progress, Exploding{});
  lib::emit_or_warn(f.app, 10, nlohmann::json::object());
  EXPECT_EQ(f.emitter->attempts(), 1);
  EXPECT_FALSE(f.app.emit("cull progress", nlohmann::ordered_json::object()));
  EXPECT_EQ(f.emitter->attempts(), 1);
}

struct Progress {
  std::string engagement_id;
  int done = 0;
};
void to_json(nlohmann::ordered_json& out, const Progress& p) {
  out = nlohmann::ordered_json{{"engagementId", p.engagement_id}, {"done", p.done}};
}

TEST(AppEventSink, ForwardsItsPayloadsUnderItsIndexFromAnyThread) {
  Fixture f;
  lib::AppEventSink<Progress> sink(f.app, lib::k_cull_finished);
  lib::EventSink<Progress>& producer = sink;
  std::thread([&] { producer.emit_event(Progress{"e1", 3}); }).join();
  EXPECT_EQ(f.emitter->events(), (Events{{"cull-finished", R"({"engagementId":"e1","done":3})"}}));
}

TEST(LockRecover, TakesALockWhoseHolderFailed) {
  std::mutex mutex;
  std::vector<int> data{1, 2};
  std::thread([&] {
    try {
      const auto guard = base::lock_recover(mutex);
      data.push_back(3);
      throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
  }).join();
  const auto guard = base::lock_recover(mutex);
  EXPECT_TRUE(guard.owns_lock());
  EXPECT_EQ(data, (std::vector<int>{1, 2, 3}));
}

}  // namespace
