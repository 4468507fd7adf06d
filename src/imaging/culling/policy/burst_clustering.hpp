#pragma once
// Groups the photos of one bucket into bursts: frames one camera body shot
// close together in time, and frames that look nearly identical.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/culling/policy/burst_clusters.hpp"
#include "imaging/media/image.hpp"

namespace cache::manifest {
struct PhotoRow;
}

namespace imaging::culling::policy {

/// One photo's key for the capture-time pass.
struct TemporalKey {
  std::string_view camera_offset_id;  // a view of the row's text
  std::int64_t capture_ms = 0;        // milliseconds since the Unix epoch
};

/// Present when the row names its camera body and its capture time is valid
/// RFC 3339 text.
std::optional<TemporalKey> temporal_key_of(const cache::manifest::PhotoRow& row);

using ImageHash = std::array<std::uint8_t, 8>;

/// The 64-bit horizontal-gradient hash of a picture: grey, resized to 9 × 8
/// with Lanczos3, one bit per pair of neighbours (1: the left one is darker).
/// None when the image cannot be resized.
std::optional<ImageHash> gradient_hash(const media::Image& image);

/// Bursts from temporal keys and image hashes; the three spans are parallel.
/// A temporal threshold of 0 turns the capture-time pass off.
BurstClusters cluster_hashed(std::span<const std::string> photo_ids, std::span<const std::optional<ImageHash>> hashes,
                             std::span<const std::optional<TemporalKey>> keys, std::uint32_t temporal_threshold_ms,
                             std::uint32_t hamming_threshold);

/// `cluster_hashed` over the previews' hashes, computed on the data-parallel
/// pool; an absent preview has no hash.
BurstClusters cluster_bursts(std::span<const std::string> photo_ids,
                             std::span<const std::optional<media::Image>> previews,
                             std::span<const std::optional<TemporalKey>> keys, std::uint32_t temporal_threshold_ms,
                             std::uint32_t hamming_threshold);

}  // namespace imaging::culling::policy
