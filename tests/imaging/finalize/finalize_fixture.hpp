/*
 * Lets tests drive the finalize commands in process and inspect what they stored and announced. A
 * test prepares a manifest on disk, sends a command as JSON text, waits for the background work to
 * end and then reads the state row or the recorded events. The wait matters because a cull can
 * outlive the command that started it.
 */
#pragma once
// An application over a temporary data folder, with engagement "eng-1"'s
// manifest built through the store and its state row set by SQL.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "lib/dispatch_probe.hpp"
#include "runtime/idle.hpp"
#include "support/app_fixture.hpp"
#include "support/manifest_fixtures.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

class FinalizeFixture : public testing::Test {
 protected:
  // The body runs after all members are initialised, so the environment overrides are in force and
  // the emitter exists before the application is built.
  FinalizeFixture() {
    lib::AppConfig config;
    config.emitter = emitter_;
    app_.emplace(app_at(data(), config));
  }

  std::filesystem::path data() const { return dir_.path() / "data"; }
  std::filesystem::path manifest_path(const std::string& id = "eng-1") const {
    return data() / "sessions" / id / "manifest.sqlite";
  }
  const lib::AppHandle& app() const { return *app_; }

  /// The manifest with one photo and, unless `state` is empty, a state row
  /// in that state with `assignments` applied.
  void make_engagement(const std::string& state = "collecting", const std::string& assignments = "",
                       const std::string& id = "eng-1") const {
    std::filesystem::create_directories(manifest_path(id).parent_path());
    auto manifest = cache::manifest::Manifest::open(manifest_path(id));
    ASSERT_TRUE(manifest);
    const cache::manifest::NewPhotoRow photo{"p1", id, "/s/p1.cr3", "/t/p1.jpg", "/p/p1.jpg",
                                             "2024-05-01T10:00:00Z", std::nullopt, "{}", std::nullopt,
                                             cache::manifest::IngestMode::Copy};
    ASSERT_TRUE(cache::manifest::photos::insert_photo(*manifest, photo));
    // Leaves an engagement that has a photo but no state row.
    if (state.empty()) return;
    ASSERT_TRUE(cache::manifest::engagement_state::insert_engagement_state(*manifest, id));
    // Extra assignments follow the state after a comma, as in "SET state = 'finalizing',
    // recovery_attempts = 1". No WHERE is needed, as the manifest holds a single state row.
    sql("UPDATE engagement_state SET state = '" + state + "'" + (assignments.empty() ? "" : ", " + assignments), id);
  }
  void sql(const std::string& update, const std::string& id = "eng-1") const {
    execute_sql(manifest_path(id), update + ";");
  }
  std::string column(const std::string& name, const std::string& id = "eng-1") const {
    return query_text(manifest_path(id), "SELECT " + name + " FROM engagement_state");
  }

  /// "resolved <json>" or "rejected <json>".
  std::string call(const std::string& command, const std::string& args = R"({"engagementId":"eng-1"})") const {
    return describe(call_command(app(), command, args));
  }
  /// Lets the background culls end.
  void settle() const { ASSERT_TRUE(runtime::wait_until_idle(std::chrono::steady_clock::now() + std::chrono::seconds(30))); }
  // Payloads come in the order they were recorded. Call settle() first, or a cull still running
  // may be missed.
  std::vector<std::string> finished_events() const {
    std::vector<std::string> out;
    for (const auto& [name, payload] : emitter_->events())
      if (name == "cull-finished") out.push_back(payload);
    return out;
  }

  // No model is configured: a started cull ends skipped at once.
  ScopedEnv detector_{"CENTERFACE_MODEL_PATH", std::nullopt};
  ScopedEnv landmarker_{"FACE_LANDMARKER_MODEL_PATH", std::nullopt};
  ScopedEnv eyes_{"EYE_STATE_MODEL_PATH", std::nullopt};
  ScopedEnv expression_{"EXPRESSION_MODEL_PATH", std::nullopt};
  ScopedEnv profile_{"SCORING_PROFILE_PATH", std::nullopt};
  TempDir dir_;
  // Shared with the application, so that a test can read the events the application emits.
  std::shared_ptr<RecordingEmitter> emitter_ = std::make_shared<RecordingEmitter>();
  // Optional because it is built in the constructor body. Being declared last, it is destroyed
  // before the folder and the environment overrides.
  std::optional<lib::AppHandle> app_;
};

// Compared as text, so key order and the id eng-1 must match exactly.
inline const std::string k_skipped_outcome =
    R"({"engagementId":"eng-1","outcome":{"kind":"skipped_model_missing","reason":"CenterFace model path not configured"}})";

}  // namespace test_support
