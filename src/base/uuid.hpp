#pragma once
// UUIDs read from text: the four ways people and services write them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

using UuidBytes = std::array<std::uint8_t, 16>;

/// The 16 bytes of a UUID in text order (the first two hex digits are byte 0).
/// Accepted: 32 hex digits; the hyphenated 8-4-4-4-12 form; that form in
/// braces; that form after the lower-case prefix "urn:uuid:". Hex digits may
/// be of either case; nothing else is accepted (no blanks, no other prefix).
std::optional<UuidBytes> parse_uuid(std::string_view text);

/// Why `text` is not a UUID, for a message ("" when it is one).
std::string uuid_refusal(std::string_view text);

/// The canonical lower-case hyphenated form.
std::string format_uuid(const UuidBytes& bytes);

}  // namespace base
