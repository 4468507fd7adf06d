#include "command_kit/manifest_policy.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "support/manifest_fixtures.hpp"

namespace {

using namespace command_kit;
using test_support::TempDir;

// The policies' behaviour through the kit is tested with `run_blocking`.
TEST(OpenSessionManifest, OnlyAMissingFileOrFolderCountsAsNoManifest) {
  TempDir dir;
  std::filesystem::create_directories(dir / "sessions");
  // A file where the session folder should be: a component is not a folder.
  std::ofstream(dir / "sessions/as-file") << "x";
  auto value = MissingManifest<int>::return_value(7);
  EXPECT_EQ(std::get<1>(open_session_manifest<int>(dir.path(), "as-file", value).value()), 7);

  // A path that cannot be looked at says nothing about the engagement's
  // data: it is an error, never an empty answer.
  std::filesystem::create_symlink("loop", dir / "sessions/loop");
  for (auto policy : {MissingManifest<int>::return_value(7), MissingManifest<int>::require_existing()}) {
    const auto opened = open_session_manifest<int>(dir.path(), "loop", policy);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), "Manifest I/O error: Too many levels of symbolic links");
  }
  // The folder cannot be created: the I/O error, not a missing session.
  std::ofstream(dir / "blocker") << "x";
  const auto not_created =
      open_session_manifest<int>(dir / "blocker", "eng-1", MissingManifest<int>::create_session_dir());
  ASSERT_FALSE(not_created);
  EXPECT_EQ(not_created.error().kind(), errors::ManifestErrorKind::Io);
}

}  // namespace
