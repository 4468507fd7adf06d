#pragma once
// The text form of an EXIF field's value, as stored metadata shows it.
#include <string>

#include "imaging/media/exif/exif.hpp"

namespace imaging::media::exif {

/// ASCII values: each NUL-separated string (a final empty piece dropped) in
/// double quotes, '"' and '\' escaped with a backslash and bytes outside
/// 0x20..0x7E written as \xNN, joined by ", ". A DateTimeOriginal whose first
/// string has the EXIF date-time form reads "YYYY-MM-DD HH:MM:SS" instead.
/// Other types: integers and floats in decimal, rationals as "n/d", joined by
/// ", "; UNDEFINED bytes as lowercase hexadecimal digits.
std::string display_text(const Field& field);

}  // namespace imaging::media::exif
