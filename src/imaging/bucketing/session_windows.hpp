#pragma once
// Session windows from the service: the request, and the writing of fetched
// windows into the engagement's cache.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/bucketing/mobile_session.hpp"
#include "lib/command_table.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::bucketing {

/// GETs `url` once with `auth_headers` as they came (names, values and order
/// unchanged, nothing added) and reads the answer. Blocks: call it on the
/// blocking pool. Every failure is `CloudFetch`: the sanitised network error,
/// "HTTP <status> <reason>: <body excerpt>" for a status outside 200..299, or
/// the sanitised decode error. The headers are never logged.
base::Result<mobile_session::MobileSessionWindowsResponse, errors::ImagingError>
http_fetch_session_windows_with_headers(const std::string& url, const lib::OrderedTextMap& auth_headers);

/// Writes `windows` into the engagement's cache (all with one fetch time) and
/// stamps the fetch; returns how many were written. Each write is its own
/// statement: a failure keeps the windows written before it.
base::Result<std::uint64_t, errors::ImagingError> persist_session_windows(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id,
    const std::vector<mobile_session::MobileSessionWindow>& windows);

}  // namespace imaging::bucketing
