#pragma once
// The session windows around an import: refreshed before a copy import when
// the cache is missing or over an hour old, stored after it, and the photos
// the import inserted bucketed against them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/time_fmt.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/bucketing/mobile_session.hpp"
#include "imaging/bucketing/progress.hpp"
#include "lib/app_handle.hpp"
#include "runtime/task.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::ingest::session_windows {

using Windows = std::vector<bucketing::mobile_session::MobileSessionWindow>;

/// Windows fetched at `last_fetch` are stale at `now` when that is missing,
/// unreadable, or 3601 or more whole seconds ago; a future fetch time is fresh.
bool is_stale(const std::optional<std::string>& last_fetch, base::time_fmt::Instant now);

/// Whether the engagement's cached windows are stale. A missing manifest is
/// stale and nothing is created; a manifest without its state row gets one
/// (collecting) and is stale.
base::Result<bool, errors::ImagingError> check_window_cache_stale(const std::filesystem::path& data_dir,
                                                                  std::string_view engagement_id);

/// Fetches the windows when the cache is stale. Only the staleness check can
/// fail; a failed fetch is a warning and no windows.
runtime::Task<base::Result<std::optional<Windows>, errors::ImagingError>> pre_ingest_fetch_session_windows(
    lib::AppHandle app, std::string engagement_id, std::string auth_token);

/// Stores the fetched windows and buckets exactly the inserted photos. Never
/// fails: the summary is absent when no pass ran or the pass failed.
std::optional<bucketing::BucketingSummary> post_ingest_persist_and_bucket(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id, const std::optional<Windows>& windows,
    const std::vector<std::string>& inserted, bucketing::progress::BucketProgressSink& sink);

}  // namespace imaging::ingest::session_windows
