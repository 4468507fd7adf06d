/*
 * Makes synthetic photos and returns the paths of their JPEG files. One lock covers both the table
 * of earlier requests and the writing of files, so a second caller waits until the first has
 * finished. Photos are built in parallel, each from its own seed, and a file already on disk is
 * reused.
 */
#include "camera_photos.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>

#include "bench_support.hpp"
#include "imaging/media/image.hpp"
#include "imaging/media/jpeg_codec.hpp"
#include "runtime/data_parallel.hpp"

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t k_width = 6000;  // 24 megapixels, a common sensor
constexpr std::uint32_t k_height = 4000;

imaging::media::Image photo_like(std::uint32_t seed) {
  imaging::media::Image image{k_width, k_height, 3,
                              std::vector<std::uint8_t>(static_cast<std::size_t>(k_width) * k_height * 3)};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-6, 6);
  // The seed shifts the pattern sideways: seed 1 gives a phase of 97, so the first vertical edge
  // falls at x = 53.
  const int phase = static_cast<int>(seed * 97);
  for (std::uint32_t y = 0; y < k_height; ++y)
    for (std::uint32_t x = 0; x < k_width; ++x) {
      std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * k_width + x) * 3];
      const bool stripe = ((x + phase) / 150 + y / 200) % 2 == 0;
      const int base_r = static_cast<int>(x * 200 / k_width) + (stripe ? 40 : 0);
      const int base_g = static_cast<int>(y * 180 / k_height) + 30;
      const int base_b = static_cast<int>((x + y) * 120 / (k_width + k_height)) + (stripe ? 0 : 60);
      // Red can start at 0, where noise of -6 would wrap to 250 without the clamp.
      p[0] = static_cast<std::uint8_t>(std::clamp(base_r + noise(rng), 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(base_g + noise(rng), 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(base_b + noise(rng), 0, 255));
    }
  return image;
}

}  // namespace

const std::vector<std::string>& camera_jpegs(const std::string& folder, std::size_t count) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::size_t>, std::vector<std::string>> made;
  const std::lock_guard lock(mutex);
  // Map entries stay in place when others are added, so references returned earlier remain valid.
  auto& paths = made[{folder, count}];
  if (!paths.empty()) return paths;
  const fs::path dir = cache_dir(folder);
  for (std::size_t i = 0; i < count; ++i) paths.push_back((dir / ("photo_" + std::to_string(i) + ".jpg")).string());
  runtime::parallel_for(count, [&](std::size_t i) {
    std::error_code ec;
    // On error file_size returns the largest value, which passes the size test, so ec is checked
    // too. Content is not examined: after a change to photo_like, old files stay in use until
    // deleted.
    if (fs::file_size(paths[i], ec) >= 1024 && !ec) return;
    const auto bytes = imaging::media::jpeg::encode(photo_like(static_cast<std::uint32_t>(i) + 1), 92);
    std::ofstream file(paths[i], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.value().data()), static_cast<std::streamsize>(bytes.value().size()));
  });
  return paths;
}

}  // namespace bench
