/*
 * Tests the estimate of disk space an ingest needs and the check that refuses an ingest for lack
 * of it. classify_footprint works on numbers alone, so a table covers the modes, a shared or
 * separate staging volume and sums near the integer limit. verify_sufficient_space first asks a
 * probe for the volumes; here the probe is a fixed map, so no real disk is consulted.
 */
#include "imaging/ingest/disk_space.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace {

namespace ds = imaging::ingest::disk_space;
using ds::ProbedVolume;
using ds::Sufficiency;

constexpr std::uint64_t k_gib = 1ULL << 30;
constexpr std::uint64_t k_max = std::numeric_limits<std::uint64_t>::max();

// total covers the whole ingest, while the two estimates say how much of it falls on which volume.
// staging_estimate is empty when staging brings no volume of its own to check.
struct FootprintCase {
  const char* name;
  ds::IngestMode mode;
  std::uint32_t count;
  std::uint64_t source;
  std::optional<ProbedVolume> staging;
  ProbedVolume app_data;
  std::uint64_t total;
  std::uint64_t headroom;
  std::optional<ds::VolumeEstimate> staging_estimate;
  ds::VolumeEstimate app_data_estimate;
  Sufficiency verdict;
};

TEST(ClassifyFootprint, FollowsTheVolumeRules) {
  // Each photo adds 500,000 bytes of derivatives, so 1,000 referenced photos need 500,000,000
  // whatever the source size. The headroom is 5 GiB or a tenth of the total if that is more:
  // 100,050,000,000 gives 10,005,000,000. A volume is Insufficient when its free bytes fall short
  // of its share, and Tight when they cover the share but not the headroom as well:
  // 105,000,000,000 free for 100,000,000,000 is Tight. On a shared volume the free bytes of the
  // staging probe count, 50 GiB and not 60.
  const FootprintCase cases[] = {
      {"reference, no photos, less free than the headroom", ds::IngestMode::Reference, 0, 123, std::nullopt,
       {"/", 4 * k_gib}, 0, 5'368'709'120, std::nullopt, {"/", 0, 4 * k_gib}, Sufficiency::Tight},
      {"reference ignores the source bytes", ds::IngestMode::Reference, 1000, 999'999'999'999, ProbedVolume{"/card", 1},
       {"/", 100 * k_gib}, 500'000'000, 5'368'709'120, std::nullopt, {"/", 500'000'000, 100 * k_gib},
       Sufficiency::Ok},
      {"copy to a separate volume shares one headroom", ds::IngestMode::Copy, 100, 100'000'000'000,
       ProbedVolume{"/media/ssd", 105'000'000'000}, {"/", 200 * k_gib}, 100'050'000'000, 10'005'000'000,
       ds::VolumeEstimate{"/media/ssd", 100'000'000'000, 105'000'000'000},
       {"/", 50'000'000, 200 * k_gib}, Sufficiency::Tight},
      {"copy on the same volume carries the total", ds::IngestMode::Copy, 10, 1'000'000, ProbedVolume{"/", 50 * k_gib},
       {"/", 60 * k_gib}, 6'000'000, 5'368'709'120, std::nullopt, {"/", 6'000'000, 50 * k_gib}, Sufficiency::Ok},
      {"copy without a staging volume holds only the derivatives", ds::IngestMode::Copy, 2, 10 * k_gib, std::nullopt,
       {"/", 6 * k_gib}, 10 * k_gib + 1'000'000, 5'368'709'120, std::nullopt, {"/", 1'000'000, 6 * k_gib},
       Sufficiency::Ok},
      {"sums near the top saturate", ds::IngestMode::Copy, 4'000'000'000, k_max - 5, ProbedVolume{"/", k_max},
       {"/", k_max}, k_max, k_max / 100, std::nullopt, {"/", k_max, k_max}, Sufficiency::Tight},
      {"too little on the staging volume", ds::IngestMode::Copy, 1, 10 * k_gib, ProbedVolume{"/media/ssd", k_gib},
       {"/", 100 * k_gib}, 10 * k_gib + 500'000, 5'368'709'120,
       ds::VolumeEstimate{"/media/ssd", 10 * k_gib, k_gib}, {"/", 500'000, 100 * k_gib},
       Sufficiency::Insufficient},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto estimate = ds::classify_footprint(c.mode, c.count, c.source, c.staging, c.app_data);
    EXPECT_EQ(estimate.total_source_bytes, c.source);
    EXPECT_EQ(estimate.photo_count, c.count);
    EXPECT_EQ(estimate.total_required_bytes, c.total);
    EXPECT_EQ(estimate.headroom_bytes, c.headroom);
    EXPECT_EQ(estimate.staging_volume, c.staging_estimate);
    EXPECT_EQ(estimate.app_data_volume, c.app_data_estimate);
    EXPECT_EQ(estimate.sufficiency, c.verdict);
  }
}

// The lambda keeps its own copy of the map, so the probe can outlive the argument. Paths must
// match a key exactly; others make the probe fail.
ds::VolumeProbe probe_of(std::map<std::string, ProbedVolume> volumes) {
  return [volumes](const std::filesystem::path& path) -> base::Result<ProbedVolume, errors::ImagingError> {
    const auto found = volumes.find(path.string());
    if (found == volumes.end())
      return base::fail(errors::ImagingError(errors::ImagingError::PathUnresolved{"no volume for " + path.string()}));
    return found->second;
  };
}

TEST(VerifySufficientSpace, RefusesOnlyAnInsufficientVolumeAndNamesIt) {
  // Both short: the staging volume is reported.
  auto both_short = ds::verify_sufficient_space(ds::IngestMode::Copy, 10'000, 10 * k_gib, std::filesystem::path("/stage"),
                                                "/data", probe_of({{"/stage", {"/media/ssd", 1}}, {"/data", {"/", 1}}}));
  ASSERT_FALSE(both_short);
  const auto* error = both_short.error().as<errors::ImagingError::InsufficientDiskSpace>();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->path, "/media/ssd");
  // The staging share is the source alone, without derivatives or headroom.
  EXPECT_EQ(error->required_bytes, 10 * k_gib);

  // Staging fine, application data short: its derivative bytes are reported.
  auto app_short = ds::verify_sufficient_space(ds::IngestMode::Copy, 10'000, k_gib, std::filesystem::path("/stage"), "/data",
                                               probe_of({{"/stage", {"/media/ssd", 100 * k_gib}}, {"/data", {"/", 1}}}));
  ASSERT_FALSE(app_short);
  error = app_short.error().as<errors::ImagingError::InsufficientDiskSpace>();
  EXPECT_EQ(error->path, "/");
  // 10,000 photos at 500,000 bytes each; the 1 GiB of source belongs to the staging volume and is
  // not counted here.
  EXPECT_EQ(error->required_bytes, 5'000'000'000u);

  // Tight passes; a probe that fails skips the check.
  EXPECT_TRUE(ds::verify_sufficient_space(ds::IngestMode::Reference, 1, 0, std::nullopt, "/data",
                                          probe_of({{"/data", {"/", k_gib}}})));
  // The application data volume has one free byte and would be refused by itself, but the failed
  // staging probe skips the whole check, not just its own half.
  EXPECT_TRUE(ds::verify_sufficient_space(ds::IngestMode::Copy, 10'000, 10 * k_gib, std::filesystem::path("/unknown"),
                                          "/data", probe_of({{"/data", {"/", 1}}})));
  EXPECT_TRUE(ds::verify_sufficient_space(ds::IngestMode::Copy, 10'000, 10 * k_gib, std::nullopt, "/nowhere", probe_of({})));
}

}  // namespace
