#pragma once
// Session windows fetched from the service: the cache of its per-student
// photography windows that bucketing reads, and the stamp of the last fetch.
// Every statement runs in autocommit mode; times are stored as given.
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/time_fmt.hpp"
#include "cache/manifest/types.hpp"
#include "errors/manifest_error.hpp"

namespace cache::manifest {

class Manifest;

namespace mobile_sessions {

/// Ascending by student, then window start (text order).
base::Result<std::vector<MobileSessionCacheRow>, ManifestError> list_mobile_sessions(const Manifest& manifest,
                                                                                     std::string_view engagement_id);
/// Inserts the window or replaces everything but its key, absent camera
/// fields included.
base::Result<void, ManifestError> upsert_mobile_session(const Manifest& manifest, const NewMobileSessionRow& row);
/// Stamps the time of the last fetch, creating the engagement's state row
/// when it has none.
base::Result<void, ManifestError> update_last_mobile_session_fetch(const Manifest& manifest,
                                                                   std::string_view engagement_id,
                                                                   base::time_fmt::Instant fetched_at);

}  // namespace mobile_sessions
}  // namespace cache::manifest
