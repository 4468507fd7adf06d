#pragma once
// A real engagement manifest with photos seeded through the store, preview
// files written with the codec libraries, a sink that records what a cull
// run reports, and a stand-in for the per-photo face analysis.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "imaging/culling/events.hpp"
#include "imaging/culling/signal_function.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"
#include "imaging/media/image_fixtures.hpp"
#include "support/manifest_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace cull_test {

using cache::manifest::PhotoRow;
using imaging::media::Image;

/// Nine vertical bands of the given greys: the gradient hash of such a
/// picture follows the band order, so pictures with different orders never
/// join one burst by their looks.
inline Image bands(const std::vector<std::uint8_t>& greys, std::uint32_t band_width = 10, std::uint32_t height = 64) {
  const auto width = static_cast<std::uint32_t>(greys.size()) * band_width;
  Image image{width, height, 3, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) image.pixels[(static_cast<std::size_t>(y) * width + x) * 3 + c] = greys[x / band_width];
  return image;
}

/// Band orders whose hashes lie far apart (at least 32 bits).
inline const std::vector<std::vector<std::uint8_t>> k_band_orders = {
    {20, 40, 60, 80, 100, 120, 140, 160, 180},    // rising
    {180, 160, 140, 120, 100, 80, 60, 40, 20},    // falling
    {40, 200, 40, 200, 40, 200, 40, 200, 40},     // low first
    {200, 40, 200, 40, 200, 40, 200, 40, 200},    // high first
    {100, 200, 20, 60, 180, 140, 30, 220, 90},    // mixed
};

struct Seed {
  Seed(std::string id, std::string capture_time, std::optional<std::string> student,
       std::optional<std::string> confidence, std::optional<std::string> body = std::nullopt,
       bool manually_decided = false)
      : id(std::move(id)), capture_time(std::move(capture_time)), student(std::move(student)),
        confidence(std::move(confidence)), body(std::move(body)), manually_decided(manually_decided) {}
  std::string id;
  std::string capture_time = "2024-05-01T10:00:00Z";
  std::optional<std::string> student;     // bucket_student_id
  std::optional<std::string> confidence;  // bucket_confidence text, NULL when absent
  std::optional<std::string> body;        // camera_offset_id
  bool manually_decided = false;
};

/// A fresh manifest in a temporary folder; previews live beside it.
class Engagement {
 public:
  Engagement() {
    auto opened = cache::manifest::Manifest::open(path());
    if (!opened) ADD_FAILURE() << opened.error().message();
    manifest_.emplace(std::move(opened).value());
    std::filesystem::create_directories(dir_.path() / "previews");
  }

  std::filesystem::path path() const { return dir_.path() / "manifest.sqlite"; }
  const cache::manifest::Manifest& manifest() const { return *manifest_; }
  std::filesystem::path preview(const std::string& id, const char* extension = ".png") const {
    return dir_.path() / "previews" / (id + extension);
  }

  /// Inserts the photo with its preview path (the file is written separately)
  /// and sets its bucket columns on another connection.
  void add(const Seed& seed, const char* extension = ".png") const {
    cache::manifest::NewPhotoRow row;
    row.id = seed.id;
    row.engagement_id = test_support::k_fixture_engagement;
    row.staging_path = "/staging/" + seed.id + ".cr3";
    row.thumbnail_path = "/thumbs/" + seed.id + ".jpg";
    row.preview_path = preview(seed.id, extension).string();
    row.capture_time = seed.capture_time;
    row.exif_json = "{}";
    row.camera_offset_id = seed.body;
    ASSERT_TRUE(cache::manifest::photos::insert_photo(manifest(), row));
    std::string sets = "manually_decided = " + std::string(seed.manually_decided ? "1" : "0");
    sets += ", bucket_student_id = " + (seed.student ? "'" + *seed.student + "'" : std::string("NULL"));
    sets += ", bucket_confidence = " + (seed.confidence ? "'" + *seed.confidence + "'" : std::string("NULL"));
    set(seed.id, sets);
  }

  /// A student photo with a PNG preview of the given band order.
  void add_student_photo(const std::string& id, const std::string& student, std::size_t look = 0,
                         const std::string& capture_time = "2024-05-01T10:00:00Z",
                         std::optional<std::string> body = std::nullopt) const {
    add({id, capture_time, student, "high", std::move(body)});
    write_png(id, bands(k_band_orders[look % k_band_orders.size()]));
  }

  void write_png(const std::string& id, const Image& image) const {
    media_fixtures::write_file(preview(id), media_fixtures::png_bytes(image));
  }
  void write_jpeg(const std::string& id, const Image& image) const {
    media_fixtures::write_file(preview(id, ".jpg"), media_fixtures::jpeg_bytes(image));
  }

  /// Runs "UPDATE photos SET <assignments> WHERE id = '<id>'" on another connection.
  void set(const std::string& id, const std::string& assignments) const {
    test_support::execute_sql(path(), "UPDATE photos SET " + assignments + " WHERE id = '" + id + "';");
  }

  PhotoRow photo(const std::string& id) const {
    auto row = cache::manifest::photos::get_photo(manifest(), id);
    EXPECT_TRUE(row && row.value().has_value()) << id;
    return row && row.value().has_value() ? *row.value() : PhotoRow{};
  }

  std::vector<PhotoRow> rows() const {
    auto listed = cache::manifest::photos::list_by_engagement(manifest(), test_support::k_fixture_engagement);
    EXPECT_TRUE(listed);
    return listed ? listed.value() : std::vector<PhotoRow>{};
  }

 private:
  test_support::TempDir dir_;
  std::optional<cache::manifest::Manifest> manifest_;
};

/// Records each report as "<event name> <JSON payload>".
class RecordingSink final : public imaging::culling::CullEventSink {
 public:
  void progress(const imaging::culling::CullProgressEvent& event) override {
    record("cull-progress", nlohmann::ordered_json(event).dump());
  }
  void cancelled(const imaging::culling::CullCancelledEvent& event) override {
    record("cull-cancelled", nlohmann::ordered_json(event).dump());
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  void record(const std::string& name, const std::string& json) {
    std::lock_guard lock(mutex_);
    events_.push_back(name + " " + json);
  }
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

/// What the stand-in face analysis answers for one photo.
struct FakeFace {
  float score = -std::numeric_limits<float>::infinity();
  bool face = true;  // false: no face found (no signals, no eye state)
  bool fails = false;
  bool complete = true;
};

/// A signal function answering from a table by photo id (no entry: no face)
/// and remembering which photos it saw with an image.
class FakeAnalysis {
 public:
  explicit FakeAnalysis(std::map<std::string, FakeFace> faces) : faces_(std::move(faces)) {}

  /// Runs `hook` with the photo id before answering (on a pool worker).
  void on_call(std::function<void(const std::string&)> hook) { hook_ = std::move(hook); }

  imaging::culling::SignalFunction function() {
    return [this](const PhotoRow& row, const Image* image, const imaging::culling::signals::ScoringProfile&)
               -> base::Result<imaging::culling::FaceStackOutput, errors::ImagingError> {
      {
        std::lock_guard lock(mutex_);
        (image != nullptr ? with_image_ : without_image_).insert(row.id);
      }
      if (hook_) hook_(row.id);
      const auto found = faces_.find(row.id);
      const FakeFace face = found == faces_.end() ? FakeFace{-std::numeric_limits<float>::infinity(), false} : found->second;
      if (face.fails) return base::fail(errors::ImagingError(errors::ImagingError::OnnxRuntime{"stand-in failure"}));
      imaging::culling::FaceStackOutput out;
      out.score = face.score;
      out.all_faces_landmarked = face.complete;
      if (face.face) {
        out.best_signals = imaging::culling::signals::FaceSignals{0.5F, 0.8F, 1.0F, -2.0F, 0.25F, 0.125F};
        out.best_eye_state = imaging::culling::ml::EyeState{0.9F, 0.85F, true};
      }
      return out;
    };
  }

  std::set<std::string> seen_with_image() const {
    std::lock_guard lock(mutex_);
    return with_image_;
  }
  std::set<std::string> seen_without_image() const {
    std::lock_guard lock(mutex_);
    return without_image_;
  }

 private:
  std::map<std::string, FakeFace> faces_;
  std::function<void(const std::string&)> hook_;
  mutable std::mutex mutex_;
  std::set<std::string> with_image_;
  std::set<std::string> without_image_;
};

/// The "lifestyle" preset with a plain policy: one keeper wanted and
/// targeted, excellent from 2.0, acceptable from 1.0, bursts off.
inline imaging::culling::signals::ScoringProfile plain_profile() {
  auto profile = imaging::culling::signals::load_default_profile("lifestyle");
  EXPECT_TRUE(profile) << profile.error().message();
  auto p = profile.value();
  p.pick_policy.target_per_bucket = 1;
  p.pick_policy.floor_per_bucket = 1;
  p.pick_policy.excellent_threshold = 2.0;
  p.pick_policy.acceptable_threshold = 1.0;
  p.pick_policy.burst_diversity_enabled = false;
  p.vlm.enabled = false;
  return p;
}

}  // namespace cull_test
