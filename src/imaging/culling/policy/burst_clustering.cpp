/*
 * Finds bursts by joining pairs of photos in a union-find, first by capture time within one
 * camera, then by likeness of image hashes across the whole bucket. Joins chain: if A joins B and
 * B joins C, all three share a burst even when A and C are far apart. cluster_bursts computes the
 * hashes in parallel and passes them to cluster_hashed, which runs both passes and then numbers
 * the sets. Photos are known by their position throughout, and one with neither key nor hash ends
 * up in a burst of its own.
 */
#include "imaging/culling/policy/burst_clustering.hpp"

#include <algorithm>
#include <bit>
#include <map>

#include "base/time_fmt.hpp"
#include "cache/manifest/types.hpp"
#include "imaging/culling/policy/union_find.hpp"
#include "imaging/media/luma.hpp"
#include "imaging/media/resample.hpp"
#include "runtime/data_parallel.hpp"

namespace imaging::culling::policy {
namespace {

// Grey by Rec. 709 luminance, kept in three equal channels so the colour
// resampler can resize it.
media::Image grey(const media::Image& image) {
  media::Image out{image.width, image.height, 3, {}};
  out.pixels.reserve(static_cast<std::size_t>(image.width) * image.height * 3);
  // The step is the image's own channel count, so a fourth channel is skipped and does not reach
  // the output.
  for (std::size_t at = 0; at + image.channels <= image.pixels.size(); at += image.channels) {
    const auto luma = media::rec709_luma(image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]);
    out.pixels.insert(out.pixels.end(), {luma, luma, luma});
  }
  return out;
}

// XOR leaves a 1 wherever the hashes differ, and counting those gives 0 for equal hashes up to 64
// for opposite ones.
unsigned hamming_distance(const ImageHash& a, const ImageHash& b) {
  unsigned bits = 0;
  for (std::size_t i = 0; i < a.size(); ++i) bits += std::popcount(static_cast<unsigned>(a[i] ^ b[i]));
  return bits;
}

// Photos of different cameras are never compared here, and those without a key are left out. With
// a threshold of 2000 and times 0, 1500 and 3000, the first joins the second and the second the
// third, so all three become one burst although its ends are 3000 ms apart.
void join_by_time(UnionFind& sets, std::span<const std::optional<TemporalKey>> keys, std::uint32_t threshold_ms) {
  std::map<std::string_view, std::vector<std::size_t>> by_camera;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i]) by_camera[keys[i]->camera_offset_id].push_back(i);
  for (auto& [camera, group] : by_camera) {
    if (group.size() < 2) continue;
    std::stable_sort(group.begin(), group.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a]->capture_ms < keys[b]->capture_ms; });
    for (std::size_t p = 0; p < group.size(); ++p) {
      for (std::size_t q = p + 1; q < group.size(); ++q) {
        // Sorted, so q is not earlier than p; the unsigned difference is
        // exact where a signed one could overflow.
        const auto gap = static_cast<std::uint64_t>(keys[group[q]]->capture_ms) -
                         static_cast<std::uint64_t>(keys[group[p]]->capture_ms);
        // Later members are at least as far away, so the search for p can stop. A gap equal to the
        // threshold still joins.
        if (gap > threshold_ms) break;
        sets.join(group[p], group[q]);
      }
    }
  }
}

}  // namespace

std::optional<TemporalKey> temporal_key_of(const cache::manifest::PhotoRow& row) {
  if (!row.camera_offset_id) return std::nullopt;
  const auto instant = base::time_fmt::parse_rfc3339(row.capture_time);
  if (!instant) return std::nullopt;
  // Whole seconds become milliseconds and the fraction is cut, not rounded: 12 s and 345678901 ns
  // give 12345. The key views the row's text, so the row must outlive it.
  return TemporalKey{*row.camera_offset_id, instant.value().seconds * 1000 + instant.value().nanos / 1000000};
}

std::optional<ImageHash> gradient_hash(const media::Image& image) {
  if (!image.is_consistent()) return std::nullopt;
  // Nine columns give eight neighbour pairs in each of eight rows, which fills the 64 bits.
  const auto small = media::resize_lanczos3(grey(image), 9, 8);
  if (!small) return std::nullopt;
  const auto& px = small.value().pixels;
  ImageHash hash{};
  for (std::size_t row = 0; row < 8; ++row) {
    for (std::size_t col = 0; col < 8; ++col) {
      // The three channels are equal, so the first is enough: row 1, column 2 is at (9 + 2) * 3 =
      // 33.
      const auto left = px[(row * 9 + col) * 3];
      const auto right = px[(row * 9 + col + 1) * 3];
      // Each row fills one byte, with column 0 in the lowest bit. Equal neighbours leave the bit
      // at 0.
      if (left < right) hash[row] |= static_cast<std::uint8_t>(1U << col);
    }
  }
  return hash;
}

BurstClusters cluster_hashed(std::span<const std::string> photo_ids, std::span<const std::optional<ImageHash>> hashes,
                             std::span<const std::optional<TemporalKey>> keys, std::uint32_t temporal_threshold_ms,
                             std::uint32_t hamming_threshold) {
  const std::size_t n = hashes.size();
  BurstClusters clusters;
  if (n == 0) return clusters;
  UnionFind sets(n);
  if (!keys.empty() && temporal_threshold_ms != 0)
    join_by_time(sets, keys.first(std::min(keys.size(), n)), temporal_threshold_ms);
  // Each pair with two hashes is compared, whatever the camera or time, so the work grows with the
  // square of the bucket: 100 photos make 4950 pairs.
  for (std::size_t i = 0; i < n; ++i) {
    if (!hashes[i]) continue;
    for (std::size_t j = i + 1; j < n; ++j)
      if (hashes[j] && hamming_distance(*hashes[i], *hashes[j]) <= hamming_threshold) sets.join(i, j);
  }
  // Bursts are numbered in the order of their first photo, whichever member
  // is the root of the set.
  std::map<std::size_t, std::size_t> number_of_root;
  for (std::size_t i = 0; i < n; ++i) {
    // The size is read before the insertion, so a new root gets the next free number. Roots 4, 4,
    // 2 give burst indices 0, 0, 1 and sizes 2, 1.
    const auto [at, added] = number_of_root.try_emplace(sets.find(i), number_of_root.size());
    clusters.burst_index.push_back(at->second);
    if (added) clusters.burst_sizes.push_back(0);
    ++clusters.burst_sizes[at->second];
  }
  clusters.num_bursts = clusters.burst_sizes.size();
  clusters.photo_ids.assign(photo_ids.begin(), photo_ids.end());
  return clusters;
}

BurstClusters cluster_bursts(std::span<const std::string> photo_ids,
                             std::span<const std::optional<media::Image>> previews,
                             std::span<const std::optional<TemporalKey>> keys, std::uint32_t temporal_threshold_ms,
                             std::uint32_t hamming_threshold) {
  std::vector<std::optional<ImageHash>> hashes(previews.size());
  runtime::parallel_for(previews.size(), [&](std::size_t i) {
    // Each task writes only its own slot of a vector sized beforehand, so no lock is needed.
    if (previews[i]) hashes[i] = gradient_hash(*previews[i]);
  });
  return cluster_hashed(photo_ids, hashes, keys, temporal_threshold_ms, hamming_threshold);
}

}  // namespace imaging::culling::policy
