/*
 * Turns the manifest's small enumerations into text and back. Each to_text overload uses the
 * enumerator's number as an index into the StoredEnum table of its type, so that table has to
 * follow the enum's declaration order. The parse functions go the other way through parse_stored,
 * which reports a text it can't match as an error result. The debug names are kept apart from the
 * stored texts and serve log lines only.
 */
#include "cache/manifest/types.hpp"

#include <array>

#include "cache/manifest/stored_enum.hpp"

namespace cache::manifest {

std::string_view to_text(PhotoStatus value) { return StoredEnum<PhotoStatus>::texts[static_cast<std::size_t>(value)]; }
// The value must be a declared enumerator, because it is the index itself: Kept is 1 and picks the
// second text.
std::string_view to_text(CullDecision value) { return StoredEnum<CullDecision>::texts[static_cast<std::size_t>(value)]; }
std::string_view to_text(BucketConfidence value) {
  return StoredEnum<BucketConfidence>::texts[static_cast<std::size_t>(value)];
}
std::string_view to_text(EngagementStateKind value) {
  return StoredEnum<EngagementStateKind>::texts[static_cast<std::size_t>(value)];
}
std::string_view to_text(IngestMode value) { return StoredEnum<IngestMode>::texts[static_cast<std::size_t>(value)]; }
std::string_view to_text(CameraOffsetStatus value) {
  return StoredEnum<CameraOffsetStatus>::texts[static_cast<std::size_t>(value)];
}
std::string_view to_text(PublishStateKind value) {
  return StoredEnum<PublishStateKind>::texts[static_cast<std::size_t>(value)];
}

std::string_view debug_name(PhotoStatus value) {
  // The order and the length follow the enum: Edited is 2 and reads the third name. A new
  // enumerator needs its name at the same position.
  static constexpr std::array<std::string_view, 4> names = {"Ingested", "ExportedForEditor", "Edited", "Uploaded"};
  return names[static_cast<std::size_t>(value)];
}

std::string_view debug_name(BucketConfidence value) {
  static constexpr std::array<std::string_view, 3> names = {"High", "Unassigned", "ManualOverride"};
  return names[static_cast<std::size_t>(value)];
}

// The enumeration has a single value, so the argument isn't looked at; a second enumerator would
// need a table here.
std::string_view debug_name(PublishStateKind) { return "Publishing"; }

base::Result<PhotoStatus, ManifestError> parse_photo_status(std::string_view text) {
  return parse_stored<PhotoStatus>(text);
}
base::Result<CullDecision, ManifestError> parse_cull_decision(std::string_view text) {
  return parse_stored<CullDecision>(text);
}
base::Result<BucketConfidence, ManifestError> parse_bucket_confidence(std::string_view text) {
  return parse_stored<BucketConfidence>(text);
}
base::Result<EngagementStateKind, ManifestError> parse_engagement_state_kind(std::string_view text) {
  return parse_stored<EngagementStateKind>(text);
}

}  // namespace cache::manifest
