/*
 * Finds the mounted volume that holds a path and reports its free space, with a fixed list of
 * volumes in place of the machine's own. The table test hands lists straight to
 * available_bytes_for_path and flattens success and failure into one string, so both kinds of row
 * share a table. The other test goes through an AppHandle, where the volume service has to be
 * registered before a probe can find it.
 */
#include "imaging/ingest/disk_space.hpp"

#include <gtest/gtest.h>

namespace imaging::ingest::disk_space {
namespace {

using platform::FixedMountedVolumes;

// Pass std::nullopt for a volume whose space is unknown. The file system type is the same
// throughout, so it can't influence which volume wins.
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
    // Built anew for each row, so its count of questions starts from zero.
    const FixedMountedVolumes volumes(c.volumes);
    const auto probed = available_bytes_for_path(volumes, c.path);
    EXPECT_EQ(probed ? probed->mount + "=" + std::to_string(probed->available_bytes) : probed.error().message(),
              c.expected)
        << c.name;
    // At most one, not exactly one, because rows without a matching volume have no winner to ask
    // about.
    EXPECT_LE(volumes.questions(), 1u) << c.name << ": only the winner's space is asked for";
  }
}

// Imports ask the application's own mounted-volume service; an application
// without one skips the space check rather than failing the import.
TEST(VolumeProbe, ImportsUseTheApplicationsService) {
  const lib::AppHandle without;
  const auto none = system_volume_probe(without)("/data/x");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(),
            "Failed to resolve path: no mounted-volume service in this application (path: /data/x)");

  const lib::AppHandle app;
  (void)app.manage<platform::MountedVolumes>(std::make_shared<FixedMountedVolumes>(
      std::vector<FixedMountedVolumes::Entry>{volume("/", 1), volume("/data", 7)}));
  const auto probed = system_volume_probe(app)("/data/x");
  ASSERT_TRUE(probed) << probed.error().message();
  // "/" holds the path as well, so this answer shows that the deepest mount also wins through the
  // service.
  EXPECT_EQ(probed->mount, "/data");
  EXPECT_EQ(probed->available_bytes, 7u);
}

}  // namespace
}  // namespace imaging::ingest::disk_space
