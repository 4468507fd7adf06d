#pragma once
// What a refused Calendar write means: a grant without the scope, a rejected
// token, a missing or taken resource, or a plain failure with its status and
// redacted body.
#include <string>
#include <string_view>
#include <vector>

#include "errors/google_calendar_error.hpp"

namespace http_client {
struct Response;
}

namespace integrations::google_calendar {

/// InsufficientScope for a WWW-Authenticate naming insufficient_scope (any
/// status) or a 403 naming a scope reason; Unauthorized for 401, NotFound for
/// 404 and 410, Conflict for 409; else Other "<label> failed (<status>):
/// <redacted body>", in which none of `secrets` (see `secret_forms`) is left.
errors::GoogleCalendarError classify_write_error(const http_client::Response& response, std::string_view label,
                                                 const std::vector<std::string>& secrets = {});

}  // namespace integrations::google_calendar
