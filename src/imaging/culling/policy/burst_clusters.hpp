#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace imaging::culling::policy {

/// The bursts of one bucket: burst indices are dense from 0 and rise in the
/// order of each burst's first photo.
struct BurstClusters {
  std::vector<std::string> photo_ids;
  std::vector<std::size_t> burst_index;  // one per photo, same order as photo_ids
  std::vector<std::size_t> burst_sizes;  // indexed by burst index
  std::size_t num_bursts = 0;
};

}  // namespace imaging::culling::policy
