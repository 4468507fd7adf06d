#pragma once
// Large camera-like JPEGs for the benchmarks, written once into the bench
// cache and kept between runs.
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

/// `count` 24-megapixel JPEGs at quality 92 in the bench cache's folder
/// `folder`: smooth gradients, hard edges and sensor-like noise, so they
/// compress about as well as real photos (a few megabytes each). Named
/// `photo_<i>.jpg`; the same seed gives the same bytes in every folder.
const std::vector<std::string>& camera_jpegs(const std::string& folder, std::size_t count);

}  // namespace bench
