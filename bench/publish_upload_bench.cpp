// Gallery uploads: 500 generated gallery JPEGs (about half a megabyte each)
// published to the in-process object-storage stand-in through the
// `publish_gallery_uploads` command, (a) as one call and (b) as four calls
// at once, each beside curl putting the same files with the same
// Content-MD5 to the same stand-in in the same run: (a) one curl process
// uploading serially over one connection, (b) `curl --parallel
// --parallel-max 4`. Reported: MB/s and photos/s of both sides, the speed
// ratio (1.0 = as fast as curl), peak resident memory of both, and the
// share of our time that hashing the bytes (the MD5 check and the SHA-256
// of what was sent) would take on one thread.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "app/command_registry.hpp"
#include "bench_support.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "cache/manifest/verdicts.hpp"
#include "hashing/file_hash.hpp"
#include "imaging/media/image.hpp"
#include "imaging/media/jpeg_codec.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_call.hpp"
#include "lib/invoke_handler.hpp"
#include "platform/app_folders.hpp"
#include "tools/lf_object_store/object_store.hpp"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using Json = nlohmann::ordered_json;

constexpr int k_photos = 500;
constexpr int k_runs = 3;
constexpr int k_bases = 8;  // distinct encoded images; each file adds its own comment
constexpr std::uint32_t k_width = 1600;  // the gallery's long edge
constexpr std::uint32_t k_height = 1067;
const std::string k_engagement = "eng-bench";

class QuietEmitter final : public lib::EventEmitter {
 public:
  base::Result<void, std::string> deliver(std::string_view, std::string_view) override { return {}; }
};

struct Photo {
  std::string id;
  fs::path path;
  std::string md5;
  std::uint64_t size = 0;
};

std::vector<std::uint8_t> base_jpeg(std::uint32_t seed) {
  imaging::media::Image image{k_width, k_height, 3,
                              std::vector<std::uint8_t>(static_cast<std::size_t>(k_width) * k_height * 3)};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-14, 14);
  for (std::uint32_t y = 0; y < k_height; ++y)
    for (std::uint32_t x = 0; x < k_width; ++x) {
      std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * k_width + x) * 3];
      const bool stripe = ((x + seed * 37) / 90 + y / 120) % 2 == 0;
      p[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(x * 200 / k_width) + (stripe ? 40 : 0) + noise(rng), 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(y * 180 / k_height) + 30 + noise(rng), 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(static_cast<int>((x + y) * 120 / (k_width + k_height)) + noise(rng), 0, 255));
    }
  return imaging::media::jpeg::encode(image, 92).value();
}

// The photos in the bench folder: each a base image with a comment segment
// naming it after the start marker, so every file has its own MD5.
const std::vector<Photo>& photos() {
  static const std::vector<Photo> made = [] {
    const fs::path folder = fs::path(bench::bench_dir()) / "publish_upload" / "photos";
    fs::create_directories(folder);
    std::vector<std::vector<std::uint8_t>> bases;
    for (int i = 0; i < k_bases; ++i) bases.push_back(base_jpeg(static_cast<std::uint32_t>(i) + 1));
    std::vector<Photo> out;
    for (int i = 0; i < k_photos; ++i) {
      const auto& base = bases[static_cast<std::size_t>(i % k_bases)];
      const std::string note = "gallery photo " + std::to_string(i);
      std::vector<std::uint8_t> bytes(base.begin(), base.begin() + 2);
      bytes.insert(bytes.end(), {0xFF, 0xFE, 0, static_cast<std::uint8_t>(note.size() + 2)});
      bytes.insert(bytes.end(), note.begin(), note.end());
      bytes.insert(bytes.end(), base.begin() + 2, base.end());
      Photo photo{"photo-" + std::to_string(i), folder / ("IMG_" + std::to_string(1000 + i) + ".jpg"), "",
                  bytes.size()};
      std::ofstream(photo.path, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      photo.md5 = hashing::md5_base64_file(photo.path).value();
      out.push_back(std::move(photo));
    }
    return out;
  }();
  return made;
}

double total_megabytes() {
  std::uint64_t bytes = 0;
  for (const auto& photo : photos()) bytes += photo.size;
  return static_cast<double>(bytes) / 1e6;
}

// One thread hashing every file's bytes as an upload does: the MD5 checked
// against the presigned one, then the SHA-256 stamped.
double hashing_seconds() {
  std::vector<std::string> contents;
  for (const auto& photo : photos()) {
    std::ifstream in(photo.path, std::ios::binary);
    contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const auto start = Clock::now();
  for (const auto& bytes : contents) {
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    benchmark::DoNotOptimize(hashing::md5_base64(span));
    benchmark::DoNotOptimize(hashing::sha256_hex(span));
  }
  return bench::seconds_since(start);
}

lib::AppHandle bench_app(const fs::path& data) {
  lib::AppConfig config;
  config.emitter = std::make_shared<QuietEmitter>();
  config.allow_loopback_upload_urls = true;
  lib::AppHandle app(std::move(config));
  (void)app.manage<platform::AppFolders>(std::make_shared<platform::FixedAppFolders>(data, std::nullopt));
  return app;
}

bool make_manifest(const fs::path& data) {
  fs::remove_all(data);
  const auto file = data / "sessions" / k_engagement / "manifest.sqlite";
  fs::create_directories(file.parent_path());
  auto manifest = cache::manifest::Manifest::open(file);
  if (!manifest) return false;
  for (const auto& photo : photos()) {
    const cache::manifest::NewPhotoRow row{photo.id, k_engagement, photo.path.string(), "/t.jpg", "/p.jpg",
                                           "2024-05-01T10:00:00Z", std::nullopt, "{}", std::nullopt,
                                           cache::manifest::IngestMode::Copy};
    if (!cache::manifest::photos::insert_photo(*manifest, row) ||
        !cache::manifest::verdicts::update_cull_verdict(*manifest, photo.id, std::nullopt,
                                                        cache::manifest::CullDecision::Kept, std::nullopt, std::nullopt))
      return false;
  }
  return true;
}

// `calls` calls of `publish_gallery_uploads` at once, the photos split
// evenly between them; false when any photo failed.
bool publish(const lib::AppHandle& app, const lf_object_store::ObjectStore& store, int calls) {
  std::vector<Json> batches(static_cast<std::size_t>(calls), Json::array());
  for (std::size_t i = 0; i < photos().size(); ++i) {
    const auto& photo = photos()[i];
    batches[i % batches.size()].push_back(
        {{"photoId", photo.id}, {"presignedUrl", store.presign_put("bench/" + photo.id, photo.md5)},
         {"contentMd5", photo.md5}});
  }
  std::vector<std::future<lib::Answer>> answers;
  for (auto& batch : batches) {
    auto promise = std::make_shared<std::promise<lib::Answer>>();
    answers.push_back(promise->get_future());
    lib::dispatch_call(app,
                       lib::make_call("publish_gallery_uploads",
                                      Json{{"engagementId", k_engagement}, {"uploads", std::move(batch)}},
                                      lib::Resolver([promise](lib::Answer answer) { promise->set_value(std::move(answer)); })),
                       app::command_table());
  }
  bool good = true;
  for (auto& answer : answers) {
    const auto got = answer.get();
    good = good && got.kind == lib::AnswerKind::Resolved && Json::parse(got.json).value("failed", 1) == 0;
  }
  return good;
}

// A curl configuration putting every photo with its Content-MD5.
std::string curl_config(const lf_object_store::ObjectStore& store, const fs::path& folder) {
  const auto file = folder / "curl.config";
  std::ofstream out(file, std::ios::trunc);
  for (std::size_t i = 0; i < photos().size(); ++i) {
    const auto& photo = photos()[i];
    if (i > 0) out << "next\n";
    out << "url = \"" << store.presign_put("curl/" + photo.id, photo.md5) << "\"\n"
        << "upload-file = \"" << photo.path.string() << "\"\n"
        << "header = \"Content-MD5: " << photo.md5 << "\"\n"
        << "output = \"/dev/null\"\nfail\n";
  }
  return file.string();
}

// Runs curl once and gives its wall time and peak resident memory in bytes,
// or zeros when it failed.
std::pair<double, double> run_curl(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::vector<std::string> copy = arguments;
  for (auto& argument : copy) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp("curl", argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {0, 0};
  return {bench::seconds_since(start), static_cast<double>(usage.ru_maxrss) * 1024};
}

double resident_bytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) * 1024;
  return 0;
}

// Starts a new peak of this process's resident memory at its current size.
void reset_peak_resident() {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_publish_upload(benchmark::State& state) {
  const int calls = static_cast<int>(state.range(0));
  const fs::path base = fs::path(bench::bench_dir()) / "publish_upload";
  const double megabytes = total_megabytes();
  static const double hash_seconds = hashing_seconds();

  lf_object_store::Options options;
  options.keep_bodies = false;  // sizes and MD5s only: the stand-in's memory stays flat
  lf_object_store::ObjectStore store(options);
  store.start();

  const fs::path data = base / "data";
  if (!make_manifest(data)) return state.SkipWithError("manifest");
  const auto app = bench_app(data);

  const auto config = curl_config(store, base);
  std::vector<std::string> curl{"curl", "-s", "--no-progress-meter", "-K", config};
  if (calls > 1) curl.insert(curl.begin() + 1, {"--parallel", "--parallel-max", std::to_string(calls)});

  std::vector<double> ours, theirs, their_peak;
  double our_peak = 0, our_added = 0;
  for (auto _ : state) {
    for (int run = 0; run < k_runs; ++run) {
      const auto [seconds, peak] = run_curl(curl);
      if (seconds == 0) return state.SkipWithError("curl failed");
      theirs.push_back(seconds);
      their_peak.push_back(peak);

      reset_peak_resident();
      const double before = resident_bytes("VmRSS:");
      const auto start = Clock::now();
      if (!publish(app, store, calls)) return state.SkipWithError("an upload failed");
      ours.push_back(bench::seconds_since(start));
      const double peak_now = resident_bytes("VmHWM:");
      our_peak = std::max(our_peak, peak_now);
      our_added = std::max(our_added, peak_now - before);
    }
  }
  const double our_seconds = median(ours);
  const double curl_seconds = median(theirs);
  state.counters["MB_per_s"] = megabytes / our_seconds;
  state.counters["photos_per_s"] = k_photos / our_seconds;
  state.counters["curl_MB_per_s"] = megabytes / curl_seconds;
  state.counters["curl_photos_per_s"] = k_photos / curl_seconds;
  state.counters["speed_vs_curl"] = curl_seconds / our_seconds;  // 1.0 = as fast as curl
  state.counters["peak_rss_MB"] = our_peak / 1e6;
  state.counters["peak_rss_added_MB"] = our_added / 1e6;
  state.counters["curl_peak_rss_MB"] = median(their_peak) / 1e6;
  // Of the time the uploads ran in parallel lanes, the share one thread
  // would spend hashing all the bytes.
  state.counters["hash_share"] = hash_seconds / (our_seconds * calls);
  state.counters["photo_MB"] = megabytes / k_photos;
  store.stop();
}
BENCHMARK(BM_publish_upload)->Arg(1)->Arg(4)->ArgName("calls")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
