/*
 * Checks how photos are grouped into bursts by two passes, one joining similar image hashes and
 * one joining close capture times on the same camera body. The helpers switch one pass off by
 * leaving its input empty, so a result can be traced to the other. The final test runs the whole
 * path from preview pixels through hashing to clusters. In the results, burst_index runs parallel
 * to the photo ids and burst_sizes is indexed by burst number.
 */
#include "imaging/culling/policy/burst_clustering.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cache/manifest/types.hpp"

namespace imaging::culling::policy {
namespace {

using Hash = std::optional<ImageHash>;
using Key = std::optional<TemporalKey>;

const ImageHash k_h1{0, 0, 0, 0, 0, 0, 0, 0};
// All 64 bits differ from the zero hash, the largest distance there is. The next hash lies 32 bits
// from both.
const ImageHash k_h2{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
const ImageHash k_h3{0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f};
const ImageHash k_h1_one_bit{1, 0, 0, 0, 0, 0, 0, 0};

std::vector<std::string> ids(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back("p" + std::to_string(i));
  return out;
}

// Without keys the time pass has nothing to join, so the 1500 ms threshold has no effect.
BurstClusters by_hash(const std::vector<Hash>& hashes, std::uint32_t hamming) {
  return cluster_hashed(ids(hashes.size()), hashes, {}, 1500, hamming);
}

BurstClusters by_time(const std::vector<Key>& keys, std::uint32_t threshold_ms) {
  // Photos without a hash do not join by likeness, which leaves the hamming limit of 10 idle.
  const std::vector<Hash> unhashed(keys.size());
  return cluster_hashed(ids(keys.size()), unhashed, keys, threshold_ms, 10);
}

using Indices = std::vector<std::size_t>;

TEST(BurstClustering, NoPhotosAndOnePhoto) {
  const auto none = by_hash({}, 10);
  EXPECT_EQ(none.num_bursts, 0u);
  EXPECT_TRUE(none.photo_ids.empty() && none.burst_index.empty() && none.burst_sizes.empty());
  // A photo with neither hash nor key still gets a burst of its own.
  const auto one = by_hash({std::nullopt}, 10);
  EXPECT_EQ(one.num_bursts, 1u);
  EXPECT_EQ(one.burst_index, Indices{0});
  EXPECT_EQ(one.burst_sizes, Indices{1});
  EXPECT_EQ(one.photo_ids, ids(1));
}

TEST(BurstClustering, NumbersBurstsByTheirFirstPhoto) {
  // P0 and P4 look alike, P1 and P3 look alike, P2 stands alone.
  const auto c = by_hash({k_h1, k_h2, k_h3, k_h2, k_h1}, 0);
  EXPECT_EQ(c.burst_index, (Indices{0, 1, 2, 1, 0}));
  EXPECT_EQ(c.burst_sizes, (Indices{2, 2, 1}));
  EXPECT_EQ(c.num_bursts, 3u);
}

// The limit is inclusive: one differing bit splits at 0 and joins at 1. At 64 even opposite hashes
// join, yet a photo without a hash stays alone.
TEST(BurstClustering, HammingThreshold) {
  EXPECT_EQ(by_hash({k_h1, k_h1_one_bit, k_h1}, 0).burst_index, (Indices{0, 1, 0}));
  EXPECT_EQ(by_hash({k_h1, k_h1_one_bit, std::nullopt}, 1).burst_index, (Indices{0, 0, 1}));
  EXPECT_EQ(by_hash({k_h1, k_h2, std::nullopt}, 64).burst_index, (Indices{0, 0, 1}));
}

TEST(BurstClustering, CaptureTimePass) {
  const Key a0 = TemporalKey{"a", 0}, a1000 = TemporalKey{"a", 1000}, a2000 = TemporalKey{"a", 2000},
            a3000 = TemporalKey{"a", 3000}, a1600 = TemporalKey{"a", 1600}, b0 = TemporalKey{"b", 0};
  // A chain of gaps at the threshold is one burst, in any given order.
  EXPECT_EQ(by_time({a3000, a0, a2000, a1000}, 1500).num_bursts, 1u);
  // The limit is inclusive here too: a gap of 1600 ms splits at 1500 and joins at 1600.
  EXPECT_EQ(by_time({a0, a1600}, 1500).burst_index, (Indices{0, 1}));
  EXPECT_EQ(by_time({a0, a1600}, 1600).burst_index, (Indices{0, 0}));
  // Equal instants join; other camera bodies and keyless photos never do.
  EXPECT_EQ(by_time({a0, a0, b0, std::nullopt}, 1).burst_index, (Indices{0, 0, 1, 2}));
  // Threshold 0 turns the pass off.
  EXPECT_EQ(by_time({a0, a0}, 0).burst_index, (Indices{0, 1}));
}

TEST(BurstClustering, TemporalKeyNeedsACameraAndAValidCaptureTime) {
  cache::manifest::PhotoRow row;
  row.capture_time = "2024-05-01T10:00:01.2349Z";
  EXPECT_FALSE(temporal_key_of(row));
  row.camera_offset_id = "cam";
  const auto key = temporal_key_of(row);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->camera_offset_id, "cam");
  // The fraction .2349 is cut to 234 ms, not rounded to 235.
  EXPECT_EQ(key->capture_ms, 1714557601234);
  row.capture_time = "2024-05-01 10:00";
  EXPECT_FALSE(temporal_key_of(row));
}

// Vertical grey stripes of the given width, starting with 255 minus shade. With period 5 and shade
// 10, columns 0 to 4 are 245 and columns 5 to 9 are 10.
media::Image stripes(std::uint32_t period, std::uint8_t shade) {
  media::Image image{64, 48, 3, {}};
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t v = (x / period) % 2 ? shade : static_cast<std::uint8_t>(255 - shade);
      image.pixels.insert(image.pixels.end(), {v, v, v});
    }
  return image;
}

TEST(BurstClustering, IdenticalPreviewsAlwaysJoin) {
  // Different camera bodies and far-apart times; only the pictures match.
  const std::vector<std::optional<media::Image>> previews = {stripes(5, 10), std::nullopt, stripes(5, 10),
                                                             stripes(16, 200)};
  const std::vector<Key> keys = {TemporalKey{"a", 0}, std::nullopt, TemporalKey{"b", 999999}, std::nullopt};
  // A hamming limit of 0 demands equal hashes. The second photo has neither preview nor key, so it
  // forms burst 1.
  const auto c = cluster_bursts(ids(4), previews, keys, 1500, 0);
  EXPECT_EQ(c.burst_index, (Indices{0, 1, 0, 2}));
  // Confirms that the fourth photo stands alone because its hash differs.
  EXPECT_NE(gradient_hash(*previews[0]), gradient_hash(*previews[3]));
}

}  // namespace
}  // namespace imaging::culling::policy
