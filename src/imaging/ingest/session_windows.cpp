/*
 * Surrounds an import with the handling of mobile-session windows. Beforehand,
 * pre_ingest_fetch_session_windows asks check_window_cache_stale whether a fetch is due and, if
 * so, fetches the windows; afterwards, post_ingest_persist_and_bucket stores them and buckets the
 * inserted photos. The windows pass between the two as an optional, where empty means that nothing
 * new is stored. Trouble with the local state is returned as an error before the import, but a
 * failed fetch, store or bucketing pass is only logged.
 */
#include "imaging/ingest/session_windows.hpp"

#include <system_error>

#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/session_path.hpp"
#include "command_kit/app_folders.hpp"
#include "http_client/http_client.hpp"
#include "imaging/bucketing/pass.hpp"
#include "imaging/bucketing/session_windows.hpp"
#include "logging/log.hpp"
#include "runtime/blocking.hpp"

namespace imaging::ingest::session_windows {
namespace {

namespace fs = std::filesystem;
using errors::ImagingError;
constexpr const char* k_target = "imaging::ingest";
constexpr std::int64_t k_stale_after_seconds = 3601;

}  // namespace

// Missing and unreadable timestamps count as stale, so they lead to a fetch; one at or after `now`
// counts as fresh.
bool is_stale(const std::optional<std::string>& last_fetch, base::time_fmt::Instant now) {
  if (!last_fetch) return true;
  auto fetched = base::time_fmt::parse_rfc3339(*last_fetch);
  if (!fetched) return true;
  const auto& then = fetched.value();
  if (now <= then) return false;
  // Whole seconds elapsed, the fraction dropped.
  std::int64_t seconds = now.seconds - then.seconds;
  // Takes back a second that is not yet complete: from 100.9 to 3701.1 the difference is 3601, but
  // only 3600 whole seconds have passed, so the cache is still fresh.
  if (now.nanos < then.nanos) --seconds;
  return seconds >= k_stale_after_seconds;
}

base::Result<bool, ImagingError> check_window_cache_stale(const fs::path& data_dir, std::string_view engagement_id) {
  auto session = cache::session_path::session_dir(data_dir, engagement_id);
  if (!session) return base::fail(ImagingError(std::move(session).error()));
  const fs::path manifest_path = session.value() / "manifest.sqlite";
  std::error_code ec;
  // With no manifest yet, or a failed lookup, a fetch is due and nothing is opened.
  if (!fs::is_regular_file(manifest_path, ec) || ec) return true;
  auto manifest = cache::manifest::Manifest::open(manifest_path);
  if (!manifest) return base::fail(ImagingError(std::move(manifest).error()));
  auto state = cache::manifest::engagement_state::get_engagement_state(manifest.value(), engagement_id);
  if (!state) return base::fail(ImagingError(std::move(state).error()));
  if (!state.value()) {
    // The check can write: an engagement without a state row gets one here, and having no fetch
    // time it counts as stale.
    auto inserted = cache::manifest::engagement_state::insert_engagement_state(manifest.value(), engagement_id);
    if (!inserted) return base::fail(ImagingError(std::move(inserted).error()));
    return true;
  }
  return is_stale(state.value()->last_mobile_session_fetch_at, base::time_fmt::Instant::now());
}

runtime::Task<base::Result<std::optional<Windows>, ImagingError>> pre_ingest_fetch_session_windows(
    lib::AppHandle app, std::string engagement_id, std::string auth_token) {
  using Answer = base::Result<std::optional<Windows>, ImagingError>;
  // The folder lookup and the manifest work go through spawn_blocking because they block. The
  // parameters are taken by value and live in the coroutine frame, which keeps the captured
  // references valid across the suspension.
  auto checked = co_await runtime::spawn_blocking([&]() -> base::Result<bool, ImagingError> {
    auto data_dir = command_kit::app_data_dir(app);
    if (!data_dir) return base::fail(ImagingError(std::move(data_dir).error()));
    return check_window_cache_stale(data_dir.value(), engagement_id);
  });
  // The result has two layers: the outer one tells whether the blocking call itself succeeded, the
  // inner one what the check found.
  if (!checked) co_return Answer(base::fail(ImagingError(ImagingError::PathUnresolved{checked.error().message})));
  if (!checked.value()) co_return Answer(base::fail(std::move(checked).value().error()));
  if (!checked.value().value()) co_return Answer(std::optional<Windows>());

  const auto url = http_client::mobile_session_windows_url(engagement_id, app.config().service_api_base_url);
  if (!url) {
    LF_WARN(k_target, "no API base URL compiled in; skipping mobile-session window fetch");
    co_return Answer(std::optional<Windows>());
  }
  const lib::OrderedTextMap headers = {{"Authorization", "Bearer " + auth_token}};
  auto fetched = co_await runtime::spawn_blocking(
      [&] { return bucketing::http_fetch_session_windows_with_headers(*url, headers); });
  std::string failure;
  if (!fetched)
    failure = fetched.error().message;
  else if (!fetched.value())
    failure = fetched.value().error().message();
  else
    co_return Answer(std::optional<Windows>(std::move(fetched).value().value().data));
  LF_WARN(k_target, "mobile-session-windows fetch failed; ingest will continue with cached/empty windows: " + failure);
  co_return Answer(std::optional<Windows>());
}

std::optional<bucketing::BucketingSummary> post_ingest_persist_and_bucket(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id, const std::optional<Windows>& windows,
    const std::vector<std::string>& inserted, bucketing::progress::BucketProgressSink& sink) {
  if (windows) {
    // Stored before the pass so that bucketing can use the new windows, and stored even when no
    // photo was inserted.
    auto persisted = bucketing::persist_session_windows(manifest, engagement_id, *windows);
    if (!persisted)
      LF_WARN(k_target, "failed to persist mobile-session windows after fetch; bucketing will use previously cached data: " +
                            persisted.error().message());
  }
  // An empty id list would bucket the whole engagement.
  if (inserted.empty()) return std::nullopt;
  auto pass = bucketing::run_bucketing_pass(manifest, engagement_id, inserted, sink);
  if (!pass) {
    LF_WARN(k_target, "bucketing pass failed after ingest; photos remain in pre-bucketing state: " + pass.error().message());
    // The inserted rows stay in the manifest; the answer only lacks a summary.
    return std::nullopt;
  }
  const auto& summary = pass.value();
  LF_INFO(k_target, "bucketing complete after ingest: processed=" + std::to_string(summary.photos_processed) +
                        " high=" + std::to_string(summary.photos_assigned_high) +
                        " unassigned=" + std::to_string(summary.photos_unassigned) +
                        " unassigned_overlap=" + std::to_string(summary.photos_unassigned_overlap) +
                        " skipped_override=" + std::to_string(summary.photos_skipped_manual_override));
  return summary;
}

}  // namespace imaging::ingest::session_windows
