/*
 * Checks where the data home comes from; one XdgUserFolders object serves all three settings of
 * XDG_DATA_HOME, so its answer must follow the environment as it is at each call.
 */
#include "platform/linux/xdg_user_folders.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace platform::linux {
namespace {

TEST(XdgUserFolders, DataHomeFollowsTheBaseDirectoryRules) {
  const test_support::ScopedEnv home("HOME", std::string("/home/ada"));
  const XdgUserFolders folders;
  {
    const test_support::ScopedEnv data("XDG_DATA_HOME", std::string("/srv/ada-data"));
    EXPECT_EQ(folders.data_home(), std::filesystem::path("/srv/ada-data"));
  }
  {
    // A relative value is invalid and ignored.
    const test_support::ScopedEnv data("XDG_DATA_HOME", std::string("relative/data"));
    EXPECT_EQ(folders.data_home(), std::filesystem::path("/home/ada/.local/share"));
  }
  // Unset gives the same fallback under HOME as the relative value above.
  const test_support::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(folders.data_home(), std::filesystem::path("/home/ada/.local/share"));
}

}  // namespace
}  // namespace platform::linux
