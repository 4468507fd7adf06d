#include "imaging/ingest/session_windows.hpp"

#include <gtest/gtest.h>

#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/manifest.hpp"
#include "imaging/ingest/import_steps.hpp"
#include "runtime/executor.hpp"
#include "support/app_fixture.hpp"
#include "support/session_windows_stand_in.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace sw = imaging::ingest::session_windows;
using base::time_fmt::Instant;

TEST(WindowCacheStaleness, CountsWholeSecondsAndTrustsAFutureFetch) {
  // The base is 10:00:00Z, so now is one second past an hour later. An age of 3601 s is stale,
  // while 3600.9 s is cut to 3600 and is not, so the limit is passed only after a full hour.
  const Instant now{1'714'557'600 + 3601, 0};  // 2024-05-01T11:00:01Z
  const struct {
    std::optional<std::string> last_fetch;
    bool stale;
  } cases[] = {
      {std::nullopt, true},
      {"not a time", true},
      {"2024-05-01T10:00:00Z", true},                // 3601 s
      {"2024-05-01T10:00:00.100Z", false},           // 3600.9 s
      {"2024-05-01T10:30:00Z", false},               // half an hour
      {"2024-05-01T12:00:00+00:00", false},          // in the future
  };
  for (const auto& c : cases) EXPECT_EQ(sw::is_stale(c.last_fetch, now), c.stale) << c.last_fetch.value_or("(none)");
}

TEST(WindowCacheStaleness, AMissingManifestIsStaleAndCreatesNothingAMissingRowIsAdded) {
  test_support::TempDir dir;
  auto missing = sw::check_window_cache_stale(dir.path(), "eng-1");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(*missing);
  // Asking about an unknown engagement must leave no folder behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "sessions"));

  // Creates the manifest but no engagement state row; the handle is dropped at once.
  ASSERT_TRUE(imaging::ingest::import_steps::open_manifest(dir.path(), "eng-1"));
  auto without_row = sw::check_window_cache_stale(dir.path(), "eng-1");
  ASSERT_TRUE(without_row);
  EXPECT_TRUE(*without_row);
  auto manifest = imaging::ingest::import_steps::open_manifest(dir.path(), "eng-1");
  const auto row = cache::manifest::engagement_state::get_engagement_state(manifest.value(), "eng-1").value();
  // The check itself added this row, in the Collecting state.
  ASSERT_TRUE(row);
  EXPECT_EQ(row->state, cache::manifest::EngagementStateKind::Collecting);

  // An id that would climb out of the data directory gives an error, not an answer of stale.
  EXPECT_FALSE(sw::check_window_cache_stale(dir.path(), "../eng-1"));
}

TEST(PreIngestFetch, AnAnswerWithAWindowWhoseTimeDoesNotParseGivesNoWindowsAndTheNextAnswerDoes) {
  test_support::SessionWindowsStandIn service;
  test_support::TempDir dir;
  lib::AppConfig config;
  config.service_api_base_url = service.base_url();
  const auto app = test_support::app_at(dir.path(), std::move(config));
  // Blocks until the asynchronous fetch is done, so the two calls below run strictly one after the
  // other.
  const auto fetch = [&] {
    return runtime::block_on(sw::pre_ingest_fetch_session_windows(app, "eng-bad-once", "test-token"));
  };

  // The refused answer is a failed fetch: the import goes on with what the
  // cache holds, and nothing of the answer reaches it.
  const auto refused = fetch();
  ASSERT_TRUE(refused) << refused.error().message();
  // Success with an empty optional means no fresh windows, which differs from an error that would
  // stop the import.
  EXPECT_FALSE(refused.value());

  const auto fetched = fetch();  // still stale: no fetch was recorded
  ASSERT_TRUE(fetched) << fetched.error().message();
  ASSERT_TRUE(fetched.value());
  EXPECT_EQ(fetched.value()->size(), 2u);
  // One request for each call: the refused answer was not stored as a fetch, so the second call
  // went to the service again.
  EXPECT_EQ(service.requests().size(), 2u);
}

}  // namespace
