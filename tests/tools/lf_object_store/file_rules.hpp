#pragma once
// The service's rules for a file offered for upload, as the presign calls
// check them before they hand out a slot.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lf_object_store {

inline constexpr std::uint64_t k_max_upload_bytes = 104'857'600;  // 100 MiB

/// Why `name` is not an acceptable file name, or nothing when it is: 1 to 255
/// UTF-16 units of valid UTF-8 in NFC, without control characters, line or
/// paragraph separators, invisible or bidirectional formatting characters,
/// "/" or "\", and not made only of dots and blanks.
std::optional<std::string> filename_problem(std::string_view name);

/// "image/jpeg", "image/png" or "image/webp".
bool is_accepted_content_type(std::string_view type);

/// The object-key extension for an accepted content type, dot included.
std::string extension_for(std::string_view content_type);

/// 1 to 128 ASCII letters, digits, '-' and '_': safe in a path and a key.
bool is_plain_id(std::string_view id);

}  // namespace lf_object_store
