#pragma once
// The fixed identifiers under which a corpus is seeded, and the student id of
// each of its kids.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corpus {

/// The seeded corpus engagement. The application recognises it and never
/// moves its files to the Trash.
inline constexpr std::string_view CORPUS_ENGAGEMENT_ID = "c0420002-0000-4000-8000-000000000002";
/// The camera-offset id of every seeded photo and session window.
inline constexpr std::string_view CORPUS_CAMERA_OFFSET_ID = "c0420004-0000-4000-8000-000000000004";
/// The camera serial of every seeded photo and session window.
inline constexpr std::string_view k_corpus_camera_serial = "DEV-CAM-001";
/// A kid's student id is this prefix and the kid's number, at least two digits.
inline constexpr std::string_view k_corpus_student_id_prefix = "c0421000-0000-4000-8000-0000000000";

/// The student id of kid folder `kid_id` ("kid_" and a number 0..255, an
/// optional "+" and leading zeros allowed), or "invalid kid_id: {kid_id}".
/// kid_1, kid_01 and kid_+1 share one id; 100..255 give an id one character
/// longer than a UUID.
base::Result<std::string, std::string> corpus_student_id(std::string_view kid_id);

}  // namespace corpus
