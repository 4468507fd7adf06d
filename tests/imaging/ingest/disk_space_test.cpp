#include "imaging/ingest/disk_space.hpp"

#include <gtest/gtest.h>

namespace imaging::ingest::disk_space {
namespace {

using platform::FixedMountedVolumes;

FixedMountedVolumes::Entry volume(std::string mount, std::optional<std::uint64_t> available) {
  return {{std::move(mount), "ext4"}, available};
}

struct ProbeCase {
  std::string name;
  std::vector<FixedMountedVolumes::Entry> volumes;
  std::string path;
  std::string expected;  // "mount=available" or the error message
};

TEST(VolumeProbe, PicksTheDeepestMountHoldingThePath) {
  const std::vector<ProbeCase> cases = {
      {"DeepestWins", {volume("/", 1), volume("/Volumes/Card", 2), volume("/Volumes/Card2", 3)},
       "/Volumes/Card2/DCIM", "/Volumes/Card2=3"},
      {"ComponentNotTextPrefix", {volume("/", 1), volume("/Volumes/Card", 2)}, "/Volumes/Card2/DCIM", "/=1"},
      {"TieKeepsTheFirstListed", {volume("/", 1), volume("/data", 5), volume("/data", 6)}, "/data/x", "/data=5"},
      {"UnknownSpaceIsZero", {volume("/", std::nullopt)}, "/anything", "/=0"},
      {"MountItself", {volume("/", 1), volume("/data", 5)}, "/data", "/data=5"},
      {"NoVolumeHoldsIt", {volume("/data", 5)}, "/elsewhere/x",
       "Failed to resolve path: no mounted volume contains path: /elsewhere/x"},
      {"NoVolumes", {}, "/x", "Failed to resolve path: the system information reader reported no mounted disks (path: /x)"},
  };
  for (const auto& c : cases) {
    const FixedMountedVolumes volumes(c.volumes);
    const auto probed = available_bytes_for_path(volumes, c.path);
    EXPECT_EQ(probed ? probed->mount + "=" + std::to_string(probed->available_bytes) : probed.error().message(),
              c.expected)
        << c.name;
    EXPECT_LE(volumes.questions(), 1u) << c.name << ": only the winner's space is asked for";
  }
}

}  // namespace
}  // namespace imaging::ingest::disk_space
