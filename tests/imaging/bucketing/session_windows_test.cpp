#include "imaging/bucketing/session_windows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <nlohmann/json.hpp>

#include "imaging/bucketing/engagement_fixture.hpp"
#include "imaging/bucketing/service_text.hpp"
#include "lib/dispatch_probe.hpp"
#include "support/app_fixture.hpp"
#include "support/session_windows_stand_in.hpp"

namespace {

namespace fs = std::filesystem;
using bucketing_test::Engagement;
using bucketing_test::Photo;
using test_support::SessionWindowsStandIn;

const nlohmann::json k_token = {{"Authorization", SessionWindowsStandIn::k_token_header}};

struct Service {
  SessionWindowsStandIn stand_in;
  std::shared_ptr<test_support::RecordingEmitter> emitter = std::make_shared<test_support::RecordingEmitter>();

  lib::AppHandle app(const fs::path& data_dir, std::optional<std::string> base_url = std::nullopt) {
    lib::AppConfig config;
    config.emitter = emitter;
    // A given URL wins even when it is blank, which the test for a missing base URL relies on.
    config.service_api_base_url = base_url.value_or(stand_in.base_url());
    return test_support::app_at(data_dir, std::move(config));
  }
};

// Goes through the command's JSON interface and returns "resolved" or "rejected" followed by the
// JSON payload, so one string comparison covers outcome, error code and field order.
std::string refresh(const lib::AppHandle& app, const std::string& engagement, const nlohmann::json& headers = k_token) {
  return test_support::describe(test_support::call_command(
      app, "refresh_session_windows", nlohmann::json{{"engagementId", engagement}, {"authHeaders", headers}}.dump()));
}

// The detail is pasted into JSON text as it is, so quotes inside it must already be escaped by the
// caller.
std::string fetch_error(const std::string& detail) {
  return R"(rejected {"code":"network_unavailable","message":"Cloud fetch failed: )" + detail + R"("})";
}

TEST(RefreshSessionWindows, SendsTheCallersHeadersStoresTheWindowsAndBucketsEveryPhoto) {
  Service service;
  Engagement engagement;
  engagement.add(Photo{"p-ada", "2024-05-01T10:00:00Z"});  // corrected by the one body's -3 s
  // Minus 3 s gives 10:00:00, where s-ada's window ends and s-ben's starts; the start is
  // inclusive, so it is s-ben. The photo above moves to 09:59:57 and falls to s-ada, though
  // uncorrected it would have gone to s-ben.
  engagement.add(Photo{"p-ben", "2024-05-01T10:00:03Z"});
  engagement.add(Photo{"p-none", "2024-05-01T12:00:00Z"});
  const auto app = service.app(engagement.data_dir());
  const nlohmann::json headers = {{"Authorization", SessionWindowsStandIn::k_token_header}, {"X-Client-Tag", "a b"}};

  EXPECT_EQ(refresh(app, "eng-1", headers),
            R"(resolved {"photosProcessed":3,"photosAssignedHigh":2,"photosUnassigned":1,)"
            R"("photosUnassignedOverlap":0,"photosSkippedManualOverride":0})");

  const auto requests = service.stand_in.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/photographer/engagements/eng-1/mobile-session-windows");
  const auto has = [&](const std::string& name, const std::string& value) {
    // Demands exactly one match, so a header that was sent twice fails as well as one that was
    // lost.
    return std::count(requests[0].headers.begin(), requests[0].headers.end(), std::pair{name, value}) == 1;
  };
  EXPECT_TRUE(has("Authorization", SessionWindowsStandIn::k_token_header));
  EXPECT_TRUE(has("X-Client-Tag", "a b"));

  EXPECT_EQ(engagement.bucket_of("p-ada"), "high s-ada");
  EXPECT_EQ(engagement.bucket_of("p-ben"), "high s-ben");
  EXPECT_EQ(engagement.query("SELECT count(*) || ' ' || group_concat(camera_offset_seconds) FROM mobile_sessions_cache"),
            "2 -3.0,-3.0");
  EXPECT_FALSE(engagement.query("SELECT last_mobile_session_fetch_at FROM engagement_state").empty());
  const auto events = service.emitter->events();
  ASSERT_FALSE(events.empty());
  // Just the last event is compared, since a slow run may report earlier ones on the half-second
  // rule.
  EXPECT_EQ(events.back(), (std::pair<std::string, std::string>{"bucket-progress",
                                                                R"({"engagementId":"eng-1","current":3,"total":3})"}));
}

TEST(RefreshSessionWindows, FetchingAWindowAgainKeepsOneRowWithTheLaterTime) {
  Service service;
  Engagement engagement;
  const auto app = service.app(engagement.data_dir());
  ASSERT_TRUE(refresh(app, "eng-1").starts_with("resolved"));
  // Backdated so that the second fetch leaves a visible change even if both run within the same
  // clock tick.
  engagement.sql("UPDATE mobile_sessions_cache SET fetched_at = '2000-01-01T00:00:00+00:00'");
  ASSERT_TRUE(refresh(app, "eng-1").starts_with("resolved"));
  // Timestamps are compared as text, which works because they begin with the year.
  EXPECT_EQ(engagement.query("SELECT count(*) FROM mobile_sessions_cache WHERE fetched_at > '2001'"), "2");
  EXPECT_EQ(engagement.query("SELECT count(*) FROM mobile_sessions_cache"), "2");
}

TEST(RefreshSessionWindows, AnEmptyAnswerStillStampsTheFetchAndRebucketsWithTheCache) {
  Service service;
  Engagement engagement("eng-empty");
  // Comes from the fixture and not from the service. An empty answer must not clear the cache, or
  // this photo would end up unassigned.
  engagement.add(bucketing_test::Window{"s-old", "2024-05-01T09:00:00Z", "2024-05-01T11:00:00Z"});
  engagement.add(Photo{"p", "2024-05-01T10:00:00Z"});
  EXPECT_EQ(refresh(service.app(engagement.data_dir()), "eng-empty"),
            R"(resolved {"photosProcessed":1,"photosAssignedHigh":1,"photosUnassigned":0,)"
            R"("photosUnassignedOverlap":0,"photosSkippedManualOverride":0})");
  EXPECT_EQ(engagement.bucket_of("p"), "high s-old");
  EXPECT_FALSE(engagement.query("SELECT last_mobile_session_fetch_at FROM engagement_state").empty());
}

TEST(RefreshSessionWindows, ANewEngagementGetsAManifestAndZeros) {
  Service service;
  // A bare directory without any manifest, so the refresh has to create the folder and the
  // database itself.
  test_support::TempDir data;
  EXPECT_EQ(refresh(service.app(data.path()), "eng-new"),
            R"(resolved {"photosProcessed":0,"photosAssignedHigh":0,"photosUnassigned":0,)"
            R"("photosUnassignedOverlap":0,"photosSkippedManualOverride":0})");
  const auto manifest = data.path() / "sessions" / "eng-new" / "manifest.sqlite";
  ASSERT_TRUE(fs::exists(manifest));
  EXPECT_EQ(test_support::query_text(manifest, "SELECT count(*) FROM mobile_sessions_cache"), "2");
  EXPECT_TRUE(service.emitter->events().empty());  // no photos, no progress
}

TEST(RefreshSessionWindows, FailedFetchesWriteNothing) {
  Service service;
  test_support::TempDir data;
  const auto app = service.app(data.path());
  const std::string resource = service.stand_in.base_url() + "/api/photographer/engagements/";
  // Without the token the stand-in answers 401 with a body.
  EXPECT_EQ(refresh(app, "eng-1", nlohmann::json::object()),
            fetch_error(R"(HTTP 401 Unauthorized: {\"message\":\"missing or wrong bearer token\"})"));
  EXPECT_EQ(refresh(app, "eng-500"), fetch_error("HTTP 500 Internal Server Error: upstream exploded"));
  EXPECT_EQ(refresh(app, "eng-malformed"),
            fetch_error("decode error for " + resource + "eng-malformed/mobile-session-windows"));
  // A space is not allowed in an HTTP header name, so building the request fails and nothing is
  // sent.
  EXPECT_EQ(refresh(app, "eng-1", {{"Bad Name", "x"}}),
            fetch_error("builder error for " + resource + "eng-1/mobile-session-windows"));
  // The manifest is created after a successful fetch, so these failures leave not even the
  // directory behind.
  EXPECT_FALSE(fs::exists(data.path() / "sessions"));

  const auto requests = service.stand_in.requests();
  ASSERT_EQ(requests.size(), 3u);  // the bad header name never left
  EXPECT_TRUE(std::none_of(requests[0].headers.begin(), requests[0].headers.end(),
                           [](const auto& h) { return h.first == "Authorization"; }));

  const std::string closed = "http://127.0.0.1:" + std::to_string(test_support::closed_loopback_port());
  // Nothing listens on this port, which tests a failed connection as opposed to an answer with an
  // error status.
  EXPECT_EQ(refresh(service.app(data.path(), closed), "eng-1"),
            fetch_error("connect error for " + closed + "/api/photographer/engagements/eng-1/mobile-session-windows"));
}

TEST(RefreshSessionWindows, AWindowWhoseTimeDoesNotParseIsRefusedUncachedAndTheNextGoodAnswerBuckets) {
  Service service;
  // The id stays the same for both calls, so the second success also shows that the first answer
  // left nothing behind that blocks bucketing.
  Engagement engagement("eng-bad-once");  // the stand-in's first answer has a start that is no time
  engagement.add(Photo{"p-ada", "2024-05-01T10:00:00Z"});
  engagement.add(Photo{"p-ben", "2024-05-01T10:00:03Z"});
  const auto app = service.app(engagement.data_dir());

  EXPECT_EQ(refresh(app, "eng-bad-once"),
            fetch_error("decode error for " + service.stand_in.base_url() +
                        "/api/photographer/engagements/eng-bad-once/mobile-session-windows"));
  EXPECT_EQ(engagement.query("SELECT count(*) FROM mobile_sessions_cache"), "0");
  // The fetch time must stay empty too, or the engagement would look up to date with no windows
  // stored.
  EXPECT_EQ(engagement.query("SELECT count(*) FROM engagement_state WHERE last_mobile_session_fetch_at IS NOT NULL"),
            "0");

  EXPECT_EQ(refresh(app, "eng-bad-once"),
            R"(resolved {"photosProcessed":2,"photosAssignedHigh":2,"photosUnassigned":0,)"
            R"("photosUnassignedOverlap":0,"photosSkippedManualOverride":0})");
  EXPECT_EQ(engagement.bucket_of("p-ada"), "high s-ada");
  EXPECT_EQ(engagement.bucket_of("p-ben"), "high s-ben");
  EXPECT_EQ(service.stand_in.requests().size(), 2u);
}

// A base URL of nothing but white space counts as missing. An id that would climb out of the URL
// path, or one of 129 letters, gives the same error, and none of the three reaches the network.
TEST(RefreshSessionWindows, NoUrlWithoutABaseOrForABadId) {
  Service service;
  test_support::TempDir data;
  const std::string no_url = R"(rejected {"code":"network_unavailable","message":"this build has no API base URL"})";
  EXPECT_EQ(refresh(service.app(data.path(), " \t"), "eng-1"), no_url);
  EXPECT_EQ(refresh(service.app(data.path()), "../eng-1"), no_url);
  EXPECT_EQ(refresh(service.app(data.path()), std::string(129, 'a')), no_url);
  EXPECT_TRUE(service.stand_in.requests().empty());
}

TEST(RefreshSessionWindows, IsRefusedWhileACullOfTheEngagementRuns) {
  Service service;
  Engagement engagement;
  const auto app = service.app(engagement.data_dir());
  const auto slot = app.app_state().claim_cull("eng-1");
  ASSERT_TRUE(slot);
  EXPECT_EQ(refresh(app, "eng-1"),
            R"(rejected {"code":"cull_in_progress","message":"Cull in progress for engagement eng-1: manual verdict )"
            R"(and bucket changes are locked while the pipeline is running"})");
  // The cull check comes before the fetch and before any write, so a refused refresh costs no
  // request and leaves no state row.
  EXPECT_TRUE(service.stand_in.requests().empty());
  EXPECT_EQ(engagement.query("SELECT count(*) FROM engagement_state"), "0");
}

TEST(RefreshSessionWindows, AStalledServiceHoldsNoWorkerOfTheExecutor) {
  Service service;
  test_support::TempDir data;
  const auto app = service.app(data.path());
  // The async policy is needed, because a deferred call would not start until get() and the loop
  // below would never end. The future is declared after the app, so it is destroyed first and its
  // thread can't outlive what it borrows.
  auto stalled = std::async(std::launch::async, [&] { return refresh(app, "eng-stall"); });
  while (service.stand_in.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Other commands are answered while the request waits.
  EXPECT_EQ(test_support::describe(test_support::call_command(app, "list_camera_offset_statuses",
                                                              R"({"engagementId":"eng-stall"})")),
            "resolved {}");
  // Proves the order of events: the refresh was still waiting after the other command had been
  // answered.
  EXPECT_EQ(stalled.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_TRUE(stalled.get().starts_with("resolved"));
}

// The limit counts bytes of the body, and the ellipsis is added when something was cut, so exactly
// 1024 bytes pass unchanged. With 1023 letters before it, the two-byte "é" would straddle the cut
// and is dropped, leaving 1023.
TEST(QuoteServiceBody, CutsToOneKibibyteAndEscapesControlCharacters) {
  using imaging::bucketing::quote_service_body;
  EXPECT_EQ(quote_service_body("line\none\r\ttab\x01\x7f"), "line\\none\\r\\ttab\\u0001\\u007f");
  EXPECT_EQ(quote_service_body(std::string(1024, 'a')), std::string(1024, 'a'));
  EXPECT_EQ(quote_service_body(std::string(5000, 'a')), std::string(1024, 'a') + "…");
  // A character the cut would split is left out whole.
  EXPECT_EQ(quote_service_body(std::string(1023, 'a') + "é" + "zzz"), std::string(1023, 'a') + "…");
  // FF can't occur in UTF-8, so it is replaced by U+FFFD, the three bytes EF BF BD, and the
  // message stays valid text.
  EXPECT_EQ(quote_service_body("bad \xff byte"), "bad \xEF\xBF\xBD byte");
}

}  // namespace
