/*
 * Checks which mounted volume decides whether a file at a path counts as recoverable. Mount tables
 * are built in memory and handed to the probe, so the machine's real mounts play no part. In these
 * tables the FAT-type volumes answer false, ext4 and btrfs true.
 */
#include "imaging/finalize/trash_probe.hpp"

#include <gtest/gtest.h>

#include "platform/linux/proc_mounted_volumes.hpp"

namespace {

using imaging::finalize::cleanup::OsTrashProbe;

struct ProbeCase {
  const char* path;
  bool recoverable;
};

// /Volumes/CARDS shares letters with /Volumes/CARD but is not inside it, so it falls to "/" and is
// recoverable. Under /Volumes/CARD/inner the longer btrfs mount wins over the card around it. The
// kernel writes a space as \040, which the parser must decode for /media/My Card to match.
TEST(OsTrashProbe, TheLongestWholeComponentMountDecides) {
  // A mount table as the kernel writes it, a space in one mount point.
  const auto volumes = platform::linux::parse_mountinfo(
      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "40 22 8:17 / /Volumes/CARD rw,nosuid - MSDOS /dev/sdb1 rw\n"
      "41 22 8:33 / /Volumes/CARD2 rw - ext4 /dev/sdc1 rw\n"
      "42 22 8:49 / /media/My\\040Card rw - exfat /dev/sdd1 rw\n"
      "43 40 8:50 / /Volumes/CARD/inner rw - btrfs /dev/sdd2 rw\n");
  std::vector<platform::FixedMountedVolumes::Entry> entries;
  for (const auto& volume : volumes) entries.push_back({volume, std::nullopt});
  const platform::FixedMountedVolumes mounted(std::move(entries));
  const OsTrashProbe probe(mounted);
  for (const auto& c : std::initializer_list<ProbeCase>{
           {"/Volumes/CARD/DCIM/IMG_1.CR3", false},
           {"/Volumes/CARD", false},
           {"/Volumes/CARD2/DCIM/IMG_1.CR3", true},
           {"/Volumes/CARDS/IMG_1.CR3", true},
           {"/Volumes/CARD/inner/IMG_1.CR3", true},
           {"/media/My Card/IMG_1.JPG", false},
           {"/home/someone/IMG_1.JPG", true},
       })
    EXPECT_EQ(probe.is_recoverable(c.path), c.recoverable) << c.path;

  const platform::FixedMountedVolumes none({});
  // With no volume to match, the answer is true.
  EXPECT_TRUE(OsTrashProbe(none).is_recoverable("/anything/at/all"));
}

TEST(OsTrashProbe, OnATieTheFirstListedVolumeDecides) {
  const platform::FixedMountedVolumes mounted({{{"/mnt/x", "vfat"}, std::nullopt}, {{"/mnt/x", "ext4"}, std::nullopt}});
  EXPECT_FALSE(OsTrashProbe(mounted).is_recoverable("/mnt/x/a.jpg"));
}

}  // namespace
