#pragma once
// An application over a temporary data folder for the gallery-publish tests:
// engagement "eng-1"'s manifest built through the store, photos whose
// capture files are small real JPEGs or RAWs with a decodable preview, the
// commands called through the shell's path and the events recorded.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "lib/dispatch_probe.hpp"
#include "runtime/idle.hpp"
#include "support/app_fixture.hpp"
#include "support/camera_fixtures.hpp"
#include "support/manifest_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace publish_test {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

/// A probe like the shell's, with a wait long enough for uploads that retry
/// on a loaded machine under the sanitizers.
inline lib::Answer call_and_wait(const lib::AppHandle& app, const std::string& name, const std::string& args,
                                 std::chrono::seconds limit = std::chrono::seconds(120)) {
  auto promise = std::make_shared<std::promise<lib::Answer>>();
  auto future = promise->get_future();
  lib::Resolver resolver([promise](lib::Answer answer) { promise->set_value(std::move(answer)); });
  lib::dispatch_call(app, lib::make_call(name, Json::parse(args), resolver), app::command_table());
  if (future.wait_for(limit) != std::future_status::ready)
    return {lib::AnswerKind::Rejected, "\"<no answer in time>\""};
  return future.get();
}

/// A call started now and answered later.
class AnswerFuture {
 public:
  AnswerFuture(const lib::AppHandle& app, const std::string& name, const std::string& args)
      : promise_(std::make_shared<std::promise<lib::Answer>>()), future_(promise_->get_future()) {
    lib::Resolver resolver([promise = promise_](lib::Answer answer) { promise->set_value(std::move(answer)); });
    lib::dispatch_call(app, lib::make_call(name, Json::parse(args), resolver), app::command_table());
  }
  lib::Answer wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
    if (future_.wait_for(limit) != std::future_status::ready) return {lib::AnswerKind::Rejected, "\"<no answer in time>\""};
    return future_.get();
  }

 private:
  std::shared_ptr<std::promise<lib::Answer>> promise_;
  std::future<lib::Answer> future_;
};

class PublishFixture : public testing::Test {
 protected:
  explicit PublishFixture(bool allow_loopback = true) {
    lib::AppConfig config;
    config.emitter = emitter_;
    config.allow_loopback_upload_urls = allow_loopback;
    app_.emplace(test_support::app_at(data(), config));
  }

  fs::path data() const { return dir_.path() / "data"; }
  fs::path captures() const { return dir_.path() / "captures"; }
  fs::path manifest_path(const std::string& id = "eng-1") const {
    return data() / "sessions" / id / "manifest.sqlite";
  }
  fs::path gallery_src(const std::string& id = "eng-1") const { return data() / "gallery-src" / id; }
  const lib::AppHandle& app() const { return *app_; }

  /// The engagement's manifest, with its state row unless `with_state` is false.
  void make_manifest(const std::string& id = "eng-1", bool with_state = true) const {
    fs::create_directories(manifest_path(id).parent_path());
    auto manifest = cache::manifest::Manifest::open(manifest_path(id));
    ASSERT_TRUE(manifest);
    if (with_state) {
      ASSERT_TRUE(cache::manifest::engagement_state::insert_engagement_state(*manifest, id));
    }
  }

  /// A photo row of "eng-1" whose capture file is `staging`, with the
  /// decision `decision` and `assignments` (SQL) applied.
  void add_photo(const std::string& photo_id, const std::string& staging, const std::string& capture_time,
                 const std::string& decision = "kept", const std::string& assignments = "",
                 const std::string& engagement = "eng-1") const {
    auto manifest = cache::manifest::Manifest::open(manifest_path(engagement));
    ASSERT_TRUE(manifest);
    const cache::manifest::NewPhotoRow row{photo_id, engagement, staging, "/t/" + photo_id + ".jpg",
                                           "/p/" + photo_id + ".jpg", capture_time, std::nullopt, "{}",
                                           std::nullopt, cache::manifest::IngestMode::Copy};
    ASSERT_TRUE(cache::manifest::photos::insert_photo(*manifest, row));
    sql("UPDATE photos SET cull_decision = '" + decision + "'" + (assignments.empty() ? "" : ", " + assignments) +
            " WHERE id = '" + photo_id + "'",
        engagement);
  }

  /// A small real JPEG under the captures folder; `seed` varies its pixels.
  fs::path write_jpeg(const std::string& name, int width = 64, int height = 48) const {
    const auto path = captures() / name;
    fs::create_directories(path.parent_path());
    test_support::camera::write_file(path, test_support::camera::jpeg(width, height));
    return path;
  }

  /// A CR2 whose large preview (1620 × 1080) is a decodable JPEG.
  fs::path write_raw(const std::string& name) const {
    const auto path = captures() / name;
    fs::create_directories(path.parent_path());
    test_support::camera::RawSpec spec;
    spec.real_preview = true;
    test_support::camera::write_file(path, test_support::camera::tiff_raw(test_support::camera::TiffShape::Cr2, spec));
    return path;
  }

  void sql(const std::string& statement, const std::string& id = "eng-1") const {
    test_support::execute_sql(manifest_path(id), statement + ";");
  }
  std::string query(const std::string& statement, const std::string& id = "eng-1") const {
    return test_support::query_text(manifest_path(id), statement);
  }
  std::string photo_column(const std::string& photo_id, const std::string& column) const {
    return query("SELECT " + column + " FROM photos WHERE id = '" + photo_id + "'");
  }
  std::string state_column(const std::string& column, const std::string& id = "eng-1") const {
    return query("SELECT " + column + " FROM engagement_state", id);
  }

  /// "resolved <json>" or "rejected <json>".
  std::string call(const std::string& command, const std::string& args = R"({"engagementId":"eng-1"})") const {
    return test_support::describe(call_and_wait(app(), command, args));
  }
  /// The resolved value; a rejection fails the test and gives null.
  Json result(const std::string& command, const std::string& args = R"({"engagementId":"eng-1"})") const {
    const auto answer = call_and_wait(app(), command, args);
    EXPECT_EQ(answer.kind, lib::AnswerKind::Resolved) << command << ": " << answer.json;
    return answer.kind == lib::AnswerKind::Resolved ? Json::parse(answer.json) : Json(nullptr);
  }

  /// The payloads of the events named `name`, in order.
  std::vector<std::string> events(const std::string& name = "gallery-publish-progress") const {
    std::vector<std::string> out;
    for (const auto& [event, payload] : emitter_->events())
      if (event == name) out.push_back(payload);
    return out;
  }

  void settle() const {
    ASSERT_TRUE(runtime::wait_until_idle(std::chrono::steady_clock::now() + std::chrono::seconds(60)));
  }

  test_support::TempDir dir_;
  std::shared_ptr<test_support::RecordingEmitter> emitter_ = std::make_shared<test_support::RecordingEmitter>();
  std::optional<lib::AppHandle> app_;
};

}  // namespace publish_test
