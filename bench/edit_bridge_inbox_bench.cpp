// Edited images coming back from the editor: 500 distinct 24-megapixel JPEGs
// are moved into a watched engagement inbox folder at once, and the time
// runs until the last one is reattached (hashed, copied into the edited
// store, recorded, preview and thumbnail rendered). Beside it, in the same
// run, the same work by standard tools: per file `sha256sum`, `cp` and
// `vipsthumbnail` (preview at 1600 pixels, thumbnail 256 high from it),
// spread with `xargs -P$(nproc)`. The watcher runs with its shipped
// timings, so its stability wait (two size polls 150 ms apart) is counted.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "camera_photos.hpp"
#include "imaging/edit_bridge/inbox_watcher.hpp"
#include "lib/app_handle.hpp"
#include "platform/app_folders.hpp"
#include "platform/linux/inotify_file_events.hpp"
#include "runtime/idle.hpp"

namespace {

namespace fs = std::filesystem;
namespace manifest = cache::manifest;
using bench::Clock;

constexpr int k_edits = 500;
constexpr int k_runs = 3;

std::string stem_of(int i) { return "IMG_" + std::to_string(1000 + i); }

// Counts "reattached" events.
class ReattachCounter final : public lib::EventEmitter {
 public:
  base::Result<void, std::string> deliver(std::string_view name, std::string_view payload) override {
    if (name == "bridge-inbox-event" && payload.find("\"kind\":\"reattached\"") != std::string_view::npos) ++count;
    return {};
  }
  std::atomic<int> count{0};
};

// 500 edits, each the generated camera JPEG with its index appended after
// the end of the image: distinct bytes, so nothing is shared between them
// through the content-addressed derivatives.
fs::path edits_folder(const fs::path& base) {
  const fs::path edits = base / "edits";
  fs::create_directories(edits);
  const fs::path source = bench::camera_jpegs("edit_bridge_inbox", 1).front();
  std::ifstream in(source, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  for (int i = 0; i < k_edits; ++i) {
    const auto path = edits / (stem_of(i) + ".jpg");
    std::error_code ec;
    if (fs::file_size(path, ec) == bytes.size() + 8) continue;
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    char tag[9];
    std::snprintf(tag, sizeof tag, "%08d", i);
    out.write(tag, 8);
  }
  return edits;
}

void BM_edit_bridge_inbox(benchmark::State& state) {
  const fs::path base = fs::path(bench::bench_dir()) / "edit_bridge_inbox";
  const fs::path edits = edits_folder(base);
  const fs::path reference_out = base / "reference";
  const std::string reference_command =
      "rm -rf '" + reference_out.string() + "' && mkdir -p '" + reference_out.string() + "' && ls '" +
      edits.string() + "'/*.jpg | xargs -P$(nproc) -I{} sh -c 'sha256sum \"$1\" >/dev/null && cp \"$1\" \"$2\"/ && "
      "vipsthumbnail \"$1\" -s 1600 -o \"$2\"/%s_preview.jpg && "
      "vipsthumbnail \"$2\"/$(basename \"$1\" .jpg)_preview.jpg -s x256 -o \"$2\"/%s_thumb.jpg' _ {} '" +
      reference_out.string() + "'";
  const double reference = bench::median_seconds(reference_command, k_runs);
  fs::remove_all(reference_out);
  if (reference == 0) return state.SkipWithError("reference command failed (is vipsthumbnail installed?)");

  const fs::path data = base / "data";
  const fs::path manifest_path = data / "sessions" / "eng-1" / "manifest.sqlite";
  const fs::path inbox = data / "edit-bridge" / "inbox";
  std::vector<double> ours;
  for (auto _ : state) {
    for (int run = 0; run < k_runs; ++run) {
      state.PauseTiming();
      fs::remove_all(data);
      fs::create_directories(manifest_path.parent_path());
      fs::create_directories(inbox / "eng-1");
      const fs::path staged = inbox / ".staged";  // same file system: the drop is a rename
      fs::create_directories(staged);
      for (int i = 0; i < k_edits; ++i) {
        const auto name = stem_of(i) + ".jpg";
        fs::copy_file(edits / name, staged / name);
      }
      {
        auto opened = manifest::Manifest::open(manifest_path);
        if (!opened) return state.SkipWithError("manifest");
        for (int i = 0; i < k_edits; ++i) {
          const manifest::NewPhotoRow row{"photo-" + std::to_string(i), "eng-1", "/staging/" + stem_of(i) + ".CR3",
                                          "/t.jpg", "/p.jpg", "2024-05-01T10:00:00Z", std::nullopt, "{}", std::nullopt,
                                          manifest::IngestMode::Copy};
          if (!manifest::photos::insert_photo(*opened, row)) return state.SkipWithError("insert");
        }
      }
      const std::string prepare = "sqlite3 '" + manifest_path.string() +
                                  "' \"UPDATE photos SET cull_decision = 'kept', status = 'exported_for_editor', "
                                  "export_filename = 'IMG_' || (1000 + CAST(substr(id, 7) AS INTEGER));\"";
      if (std::system(prepare.c_str()) != 0) return state.SkipWithError("prepare");

      auto counter = std::make_shared<ReattachCounter>();
      lib::AppConfig config;
      config.emitter = counter;
      const lib::AppHandle app(config);
      (void)app.manage<platform::AppFolders>(std::make_shared<platform::FixedAppFolders>(data, std::nullopt));
      (void)app.manage<platform::FileEvents>(std::make_shared<platform::linux::InotifyFileEvents>());
      if (!imaging::edit_bridge::start_inbox_watcher_inner(app, inbox.string(), {}))
        return state.SkipWithError("watcher start");
      state.ResumeTiming();

      const auto start = Clock::now();
      for (int i = 0; i < k_edits; ++i) {
        const auto name = stem_of(i) + ".jpg";
        fs::rename(staged / name, inbox / "eng-1" / name);
      }
      const auto deadline = start + std::chrono::minutes(10);
      while (counter->count.load() < k_edits && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ours.push_back(bench::seconds_since(start));
      const bool complete = counter->count.load() == k_edits;

      state.PauseTiming();
      imaging::edit_bridge::stop_inbox_watcher(app.app_state());
      (void)runtime::wait_until_idle(Clock::now() + std::chrono::minutes(2));
      state.ResumeTiming();
      if (!complete) return state.SkipWithError("not every edit was reattached");
    }
  }
  std::sort(ours.begin(), ours.end());
  const double median = ours[ours.size() / 2];
  state.counters["seconds"] = median;
  state.counters["reference_seconds"] = reference;
  state.counters["speed_vs_sha256sum_cp_vipsthumbnail"] = reference / median;  // above 1: faster than the reference
  fs::remove_all(data);
  fs::remove_all(edits);
}
BENCHMARK(BM_edit_bridge_inbox)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
