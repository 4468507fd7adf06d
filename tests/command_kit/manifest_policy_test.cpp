/*
 * Exercises what happens when a session's SQLite manifest is opened under the three policies for a
 * missing one: answer a fixed value, fail, or create the session folder. The tests go through
 * three layers: open_session_manifest yields a manifest or the fallback value, with_manifest_at
 * also runs the work and converts errors to command errors, and with_manifest does the same on
 * another thread and hands back something to wait on. State on disk carries over within a test, so
 * a step that creates a manifest changes what the later steps see.
 */
#include "command_kit/manifest_policy.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <stdexcept>

#include "cache/manifest/photos.hpp"
#include "cache/manifest/open_registry.hpp"
#include "support/manifest_fixtures.hpp"

namespace {

using namespace command_kit;
using cache::manifest::EngagementStateKind;
using errors::CommandErrorCode;
using test_support::TempDir;

// Sets an environment variable for one test and puts the old value back.

TEST(OpenSessionManifest, PoliciesForAMissingManifest) {
  TempDir dir;
  bool called = false;
  // The work answers Finalized while the fallback is Collecting, so the value alone tells which
  // path was taken.
  auto work = [&](const Manifest&, std::string_view) -> CommandResult<EngagementStateKind> {
    called = true;
    return EngagementStateKind::Finalized;
  };
  const auto answered = with_manifest_at<EngagementStateKind>(
      dir.path(), "eng-1", MissingManifest<EngagementStateKind>::return_value(EngagementStateKind::Collecting), work);
  EXPECT_EQ(*answered, EngagementStateKind::Collecting);
  EXPECT_FALSE(called);
  // Asking with a fallback must leave no trace on disk, not even the parent folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "sessions"));

  const auto required =
      with_manifest_at<EngagementStateKind>(dir.path(), "eng-1", MissingManifest<EngagementStateKind>::require_existing(), work);
  ASSERT_FALSE(required);
  EXPECT_EQ(required.error().code, CommandErrorCode::EngagementNotFound);
  EXPECT_EQ(required.error().message, "no session manifest for engagement eng-1");

  // The id is checked before anything is created: even the creating policy refuses "../x" and
  // leaves no sessions folder behind.
  const auto invalid = with_manifest_at<EngagementStateKind>(
      dir.path(), "../x", MissingManifest<EngagementStateKind>::create_session_dir(), work);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().code, CommandErrorCode::EngagementNotFound);
  EXPECT_EQ(invalid.error().message, "invalid engagement id: not a single path segment");
  EXPECT_FALSE(std::filesystem::exists(dir / "sessions"));

  // The same id that was refused as missing above now gets its folder and file, and the work runs
  // on the new manifest.
  const auto created = with_manifest_at<EngagementStateKind>(
      dir.path(), "eng-1", MissingManifest<EngagementStateKind>::create_session_dir(), work);
  EXPECT_EQ(*created, EngagementStateKind::Finalized);
  EXPECT_TRUE(called);
  const auto path = dir / "sessions/eng-1/manifest.sqlite";
  // Read from the file itself, so the schema version was really stored and not just set on an open
  // connection.
  EXPECT_EQ(test_support::query_text(path, "PRAGMA user_version"), "14");
  // The connection was closed when the work returned.
  EXPECT_EQ(cache::manifest::open_registry::open_manifests().count(path), 0u);

  // The flag is still true from the creating call and has to be reset. With the manifest present,
  // the fallback Collecting is ignored and the work's Finalized comes back.
  called = false;
  EXPECT_EQ(*with_manifest_at<EngagementStateKind>(
                dir.path(), "eng-1", MissingManifest<EngagementStateKind>::return_value(EngagementStateKind::Collecting),
                work),
            EngagementStateKind::Finalized);
  EXPECT_TRUE(called);
}

TEST(OpenSessionManifest, OnlyAMissingFileOrFolderCountsAsNoManifest) {
  TempDir dir;
  std::filesystem::create_directories(dir / "sessions");
  // A file where the session folder should be: a component is not a folder.
  std::ofstream(dir / "sessions/as-file") << "x";
  auto value = MissingManifest<int>::return_value(7);
  // Index 1 of the opened value holds the policy's fallback, so reading 7 there shows that no
  // manifest was opened.
  EXPECT_EQ(std::get<1>(open_session_manifest<int>(dir.path(), "as-file", value).value()), 7);

  // A path that cannot be looked at says nothing about the engagement's
  // data: it is an error, never an empty answer.
  std::filesystem::create_symlink("loop", dir / "sessions/loop");
  // The link's relative target is its own name, so following it never ends and the system reports
  // a loop. The fallback policy must not hide this behind its 7, and the strict policy must not
  // report it as a missing session.
  for (auto policy : {MissingManifest<int>::return_value(7), MissingManifest<int>::require_existing()}) {
    const auto opened = open_session_manifest<int>(dir.path(), "loop", policy);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), "Manifest I/O error: Too many levels of symbolic links");
  }
  // Same failure one layer up: the manifest error is turned into a command error, and neither the
  // fallback 7 nor the work's 1 is returned.
  const auto converted = with_manifest_at<int>(dir.path(), "loop", MissingManifest<int>::return_value(7),
                                               [](const Manifest&, std::string_view) -> CommandResult<int> { return 1; });
  ASSERT_FALSE(converted);
  EXPECT_EQ(converted.error().code, CommandErrorCode::ManifestUnavailable);

  // The folder cannot be created: the I/O error, not a missing session.
  std::ofstream(dir / "blocker") << "x";
  // Here the data directory itself is a regular file, so no sessions folder can be made below it.
  const auto not_created =
      open_session_manifest<int>(dir / "blocker", "eng-1", MissingManifest<int>::create_session_dir());
  ASSERT_FALSE(not_created);
  EXPECT_EQ(not_created.error().kind(), errors::ManifestErrorKind::Io);
}

TEST(WithManifest, RunsOnTheBlockingPoolAndReportsFailures) {
  TempDir dir;
  const platform::FixedAppFolders folders(dir.path());
  auto listed = with_manifest(folders, "eng-1", MissingManifest<std::size_t>::create_session_dir(),
                              [](const Manifest& manifest, std::string_view id) -> CommandResult<std::size_t> {
                                const auto photos = cache::manifest::photos::list_by_engagement(manifest, id);
                                // The work has to convert the manifest error itself, because its
                                // declared result carries a command error.
                                if (!photos) return base::fail(errors::to_command_error(photos.error()));
                                return photos->size();
                              });
  // Waiting here also guarantees that the manifest for eng-1 exists before the later calls that
  // require it.
  EXPECT_EQ(*listed.get(), 0u);

  auto failing = with_manifest(folders, "eng-1", MissingManifest<void>::require_existing(),
                               [](const Manifest&, std::string_view) -> CommandResult<void> {
                                 return base::fail(errors::CommandError(CommandErrorCode::InvalidTransition,
                                                                               "not now"));
                               });
  const auto failed = failing.get();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, CommandErrorCode::InvalidTransition);
  EXPECT_EQ(failed.error().message, "not now");
  // An error returned by the work closes the connection just as a success does.
  EXPECT_EQ(cache::manifest::open_registry::open_manifests().count(dir / "sessions/eng-1/manifest.sqlite"), 0u);

  // Unlike the returned error above, which keeps its own code and message, a thrown exception is
  // reported as Internal with a prefix.
  auto panicking = with_manifest(folders, "eng-1", MissingManifest<void>::require_existing(),
                                 [](const Manifest&, std::string_view) -> CommandResult<void> {
                                   throw std::runtime_error("boom");
                                 });
  const auto panicked = panicking.get();
  ASSERT_FALSE(panicked);
  EXPECT_EQ(panicked.error().code, CommandErrorCode::Internal);
  EXPECT_EQ(panicked.error().message, "blocking task failed: boom");
  // The connection is released while the exception unwinds; an entry left here would mean a leaked
  // handle.
  EXPECT_EQ(cache::manifest::open_registry::open_manifests().count(dir / "sessions/eng-1/manifest.sqlite"), 0u);

  // Other work goes on after a failed task.
  auto after = with_manifest(folders, "eng-2", MissingManifest<void>::return_value(),
                             [](const Manifest&, std::string_view) -> CommandResult<void> { return {}; });
  // No manifest was ever created for eng-2, so this success is the policy's empty answer.
  EXPECT_TRUE(after.get());
}

}  // namespace
