/*
 * Builds the address of an engagement's mobile session windows from a base URL and an id. The
 * one-argument overload supplies the compiled-in base and the other does the work, giving nullopt
 * for an id or base it cannot use.
 */
#include "http_client/http_client.hpp"

#include <algorithm>

namespace http_client {
namespace {

constexpr std::size_t k_max_engagement_id_bytes = 128;

// The id goes into the path unescaped, so a slash, question mark, space or non-ASCII byte is
// refused.
bool is_engagement_id(std::string_view id) {
  if (id.empty() || id.size() > k_max_engagement_id_bytes) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::string_view trim_ascii_space(std::string_view text) {
  constexpr std::string_view k_space = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(k_space);
  if (first == std::string_view::npos) return {};
  // For " ab " first is 1 and the last match is 2, so the length is 2.
  return text.substr(first, text.find_last_not_of(k_space) - first + 1);
}

}  // namespace

std::string_view build_api_base_url() { return LF_SERVICE_API_BASE_URL; }

std::optional<std::string> mobile_session_windows_url(std::string_view engagement_id) {
  return mobile_session_windows_url(engagement_id, LF_SERVICE_API_BASE_URL);
}

std::optional<std::string> mobile_session_windows_url(std::string_view engagement_id,
                                                      std::string_view api_base_url) {
  if (!is_engagement_id(engagement_id)) return std::nullopt;
  std::string_view base = trim_ascii_space(api_base_url);
  if (base.empty()) return std::nullopt;
  // Dropped because the path appended below brings its own leading slash.
  if (base.ends_with('/')) base.remove_suffix(1);
  std::string url(base);
  url += "/api/photographer/engagements/";
  url += engagement_id;
  url += "/mobile-session-windows";
  return url;
}

}  // namespace http_client
