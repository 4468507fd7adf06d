/*
 * Parses a hand-written mountinfo text with sound and broken lines, then checks the live list for
 * the root mount and its free space.
 */
#include "platform/linux/proc_mounted_volumes.hpp"

#include <gtest/gtest.h>

namespace platform::linux {
namespace {

TEST(MountInfo, ReadsMountPointsAndTypesWithEscapesDecoded) {
  const std::string text =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "36 22 8:17 / /media/My\\040Card rw,nosuid master:2 unbindable - vfat /dev/sdb1 rw\n"
      "37 22 0:5 / /tab\\011and\\134slash rw - tmpfs tmpfs rw\n"
      "not a mountinfo line\n"
      "38 22 0:6 / /no-separator rw shared:3\n"
      "39 22 0:7 / /odd\\09 rw - fuse.sshfs host: rw\n";
  const auto volumes = parse_mountinfo(text);
  // Six lines give four volumes: the two without the " - " separator are left out and the order of
  // the rest is kept.
  ASSERT_EQ(volumes.size(), 4u);
  EXPECT_EQ(volumes[0].mount_point, "/");
  EXPECT_EQ(volumes[0].file_system, "ext4");
  EXPECT_EQ(volumes[1].mount_point, "/media/My Card");
  EXPECT_EQ(volumes[1].file_system, "vfat");
  // The octal escapes \011 and \134 stand for 9, a tab, and 92, a backslash.
  EXPECT_EQ(volumes[2].mount_point, "/tab\tand\\slash");
  EXPECT_EQ(volumes[3].mount_point, "/odd\\09") << "not an octal escape: kept as it is";
  EXPECT_EQ(volumes[3].file_system, "fuse.sshfs");
}

TEST(MountInfo, ListsThisMachinesRootWithItsSpace) {
  const ProcMountedVolumes volumes;
  bool has_root = false;
  for (const auto& v : volumes.list()) has_root |= v.mount_point == "/";
  EXPECT_TRUE(has_root);
  // A failed query counts as 0 and so fails the check as well.
  EXPECT_GT(volumes.available_bytes("/").value_or(0), 0u);
  EXPECT_FALSE(volumes.available_bytes("/nonexistent/mount"));
}

}  // namespace
}  // namespace platform::linux
