/*
 * Runs the disk-space estimate against a made-up volume and checks its refusals and its byte
 * totals. Copy mode needs a staging folder inside an allowed root, while reference mode never
 * looks at that argument. The totals tie the estimate to a flat amount per photo, plus the source
 * bytes when files are copied.
 */
#include <gtest/gtest.h>

#include "imaging/ingest/import_commands.hpp"
#include "support/app_fixture.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace ds = imaging::ingest::disk_space;

// Answers for whatever path is probed with mount point "/" and the given free bytes, so the result
// does not depend on the disk the test runs on.
ds::VolumeProbe root_volume(std::uint64_t available) {
  return [available](const fs::path&) -> base::Result<ds::ProbedVolume, errors::ImagingError> {
    return ds::ProbedVolume{"/", available};
  };
}

TEST(EstimateImportFootprint, NeedsAStagingFolderOnlyInCopyMode) {
  test_support::TempDir dir;
  const auto app = test_support::app_at(dir.path());
  for (const auto& staging : {std::optional<std::string>(), std::optional<std::string>("")}) {
    auto refused = imaging::ingest::estimate_import_footprint_blocking(app, ds::IngestMode::Copy, 1, 1, staging,
                                                                       root_volume(1ULL << 40));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, errors::CommandErrorCode::FileSystem);
    EXPECT_EQ(refused.error().message, "Set a staging folder before estimating copy-mode space.");
  }
  // Reference mode ignores a staging folder outside every allowed root.
  auto reference = imaging::ingest::estimate_import_footprint_blocking(app, ds::IngestMode::Reference, 1000, 7,
                                                                       "/etc", root_volume(1ULL << 40));
  ASSERT_TRUE(reference);
  // 1000 files at 500,000 bytes each. The 7 source bytes are reported but not added, since
  // reference mode copies nothing.
  EXPECT_EQ(reference->app_data_volume.required_bytes, 500'000'000u);
  EXPECT_EQ(reference->total_source_bytes, 7u);

  auto outside = imaging::ingest::estimate_import_footprint_blocking(app, ds::IngestMode::Copy, 1, 1, "/etc",
                                                                     root_volume(1ULL << 40));
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().code, errors::CommandErrorCode::PathNotAllowed);

  auto copy = imaging::ingest::estimate_import_footprint_blocking(
      app, ds::IngestMode::Copy, 2, 1000, (dir.path() / "staging").string(), root_volume(1ULL << 40));
  ASSERT_TRUE(copy) << copy.error().message;
  // Both folders probe as "/", so their needs are merged into the app data volume and no separate
  // staging volume is reported: 2 x 500,000 + 1000 = 1,001,000 bytes.
  EXPECT_FALSE(copy->staging_volume);
  EXPECT_EQ(copy->app_data_volume.required_bytes, 1'001'000u);
  EXPECT_TRUE(fs::is_directory(dir.path() / "previews"));
}

}  // namespace
