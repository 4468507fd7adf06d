/*
 * Feeds short /proc and os-release texts to the parsers, then reads this machine's real boot time.
 */
#include "platform/linux/proc_info.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SystemInfo, ReadsBootTime) {
  EXPECT_EQ(platform::linux::parse_boot_time("cpu  1 2 3\nintr 5\nbtime 1712345678\nprocesses 9\n"), 1712345678u);
  EXPECT_EQ(platform::linux::parse_boot_time("cpu  1 2 3\n"), 0u);
  // A number with anything after it is refused as a whole, not read as 12.
  EXPECT_EQ(platform::linux::parse_boot_time("btime 12x\n"), 0u);
  EXPECT_GT(platform::linux::boot_time_secs(), 0u);
}

TEST(SystemInfo, ReadsThePrettyName) {
  EXPECT_EQ(platform::linux::parse_os_pretty_name("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(platform::linux::parse_os_pretty_name("PRETTY_NAME=Plain"), "Plain");
  // The text itself holds It\'s between single quotes: the quotes go and the escape is resolved.
  EXPECT_EQ(platform::linux::parse_os_pretty_name("PRETTY_NAME='It\\'s'"), "It's");
  EXPECT_EQ(platform::linux::parse_os_pretty_name("NAME=x\n"), "");
}

}  // namespace
