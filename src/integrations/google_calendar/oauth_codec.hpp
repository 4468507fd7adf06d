#pragma once
// The encodings of the OAuth exchange: base64url for the PKCE values and the
// ID token, percent-encoding for URLs and forms, and the query of the
// browser's redirect.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace integrations::google_calendar {

/// Base64url (the "-" and "_" alphabet) without padding.
std::string base64url_encode(std::span<const std::uint8_t> bytes);
/// The bytes of unpadded base64url `text`; an error text for a character
/// outside the alphabet, a length no encoding has, or non-zero trailing bits.
base::Result<std::string, std::string> base64url_decode(std::string_view text);

/// Copies ASCII letters, digits, "-", ".", "_" and "~"; every other byte
/// becomes "%" and two upper-case hexadecimal digits.
std::string percent_encode(std::string_view text);
/// "%" with two hexadecimal digits becomes that byte, "+" a space, anything
/// else (a "%" without two digits too) stays; the bytes are then read as
/// UTF-8 with ill-formed sequences replaced by U+FFFD.
std::string percent_decode(std::string_view text);
/// The pieces of `query` (without "?") between "&", empty ones skipped, split
/// at their first "=" and percent-decoded; a later key replaces an earlier.
std::map<std::string, std::string> parse_query_params(std::string_view query);

/// An application/x-www-form-urlencoded body of `fields` in their order.
std::string form_body(const std::vector<std::pair<std::string_view, std::string_view>>& fields);

}  // namespace integrations::google_calendar
