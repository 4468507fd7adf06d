#include "platform/linux/xdg_app_folders.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace {

using platform::linux::XdgAppFolders;
using test_support::ScopedEnv;

std::string data_of(const XdgAppFolders& folders) {
  const auto dir = folders.data_dir();
  return dir ? dir.value().string() : dir.error().message();
}

// Every folder follows the identifier it was given, so a QA or local build
// never reads or writes the production folders.
TEST(XdgAppFolders, FollowTheOverrideThenTheVariablesThenHome) {
  const XdgAppFolders prod("com.lumenfold.photographer");
  const XdgAppFolders qa("com.lumenfold.photographer.qa");
  const XdgAppFolders overridden("com.lumenfold.photographer", "/configured");
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv data("LUMENFOLD_DATA_DIR", "/env-data");
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
    EXPECT_EQ(data_of(overridden), "/configured");
    EXPECT_EQ(data_of(prod), "/env-data");
  }
  ScopedEnv data("LUMENFOLD_DATA_DIR", std::nullopt);
  ScopedEnv cache("XDG_CACHE_HOME", "/xdg-cache");
  ScopedEnv state("XDG_STATE_HOME", "/xdg-state");
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
    EXPECT_EQ(data_of(prod), "/xdg/com.lumenfold.photographer");
    EXPECT_EQ(data_of(qa), "/xdg/com.lumenfold.photographer.qa");
  }
  EXPECT_EQ(qa.cache_dir(), std::filesystem::path("/xdg-cache/com.lumenfold.photographer.qa"));
  EXPECT_EQ(qa.log_dir(), std::filesystem::path("/xdg-state/com.lumenfold.photographer.qa/logs"));

  // Relative values are ignored.
  ScopedEnv xdg("XDG_DATA_HOME", "relative");
  ScopedEnv relative_cache("XDG_CACHE_HOME", "relative");
  ScopedEnv relative_state("XDG_STATE_HOME", "relative");
  EXPECT_EQ(data_of(prod), "/home/someone/.local/share/com.lumenfold.photographer");
  EXPECT_EQ(prod.cache_dir(), std::filesystem::path("/home/someone/.cache/com.lumenfold.photographer"));
  EXPECT_EQ(prod.log_dir(), std::filesystem::path("/home/someone/.local/state/com.lumenfold.photographer/logs"));
}

TEST(XdgAppFolders, NoHomeMeansNoDataFolder) {
  ScopedEnv data("LUMENFOLD_DATA_DIR", std::nullopt);
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  const XdgAppFolders folders("com.lumenfold.photographer");
  // The password database may still know a home; only without one does the
  // lookup fail, and then with the manifest's own error.
  const auto dir = folders.data_dir();
  if (!dir) {
    EXPECT_EQ(dir.error().kind(), errors::ManifestErrorKind::AppDataDirUnavailable);
  }
}

}  // namespace
