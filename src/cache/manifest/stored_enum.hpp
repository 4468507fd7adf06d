/*
 * Ties each stored enumeration to its database texts and turns a text read from the manifest back
 * into an enumerator. A specialization of `StoredEnum` supplies the data and `parse_stored`
 * supplies the one search over it. The position of a text is the numeric value of its enumerator,
 * so both orders must stay the same.
 */
#pragma once
// The stored texts and out-of-set label of each stored enumeration, and the
// one exact-match parser they share.
#include <array>
#include <cstddef>
#include <string_view>

#include "cache/manifest/types.hpp"

namespace cache::manifest {

// Declared without a body, so `parse_stored` on an enumeration that has no specialization does not
// compile.
template <class E>
struct StoredEnum;

template <>
struct StoredEnum<PhotoStatus> {
  static constexpr std::string_view label = "status";
  static constexpr std::array<std::string_view, 4> texts = {"ingested", "exported_for_editor", "edited", "uploaded"};
};
template <>
struct StoredEnum<CullDecision> {
  static constexpr std::string_view label = "cull_decision";
  static constexpr std::array<std::string_view, 4> texts = {"pending", "kept", "rejected", "undecided"};
};
template <>
struct StoredEnum<BucketConfidence> {
  static constexpr std::string_view label = "bucket_confidence";
  static constexpr std::array<std::string_view, 3> texts = {"high", "unassigned", "manual_override"};
};
// The two whole-row enumerations are labelled by their table's name.
template <>
struct StoredEnum<EngagementStateKind> {
  static constexpr std::string_view label = "engagement_state";
  static constexpr std::array<std::string_view, 3> texts = {"collecting", "finalizing", "finalized"};
};
template <>
struct StoredEnum<IngestMode> {
  static constexpr std::string_view label = "ingest_mode";
  static constexpr std::array<std::string_view, 2> texts = {"copy", "reference"};
};
template <>
struct StoredEnum<CameraOffsetStatus> {
  static constexpr std::string_view label = "camera_offset_status";
  static constexpr std::array<std::string_view, 2> texts = {"used", "not_used"};
};
// The column was added without a default, so rows can hold NULL, which is not one of the texts
// here.
template <>
struct StoredEnum<PublishStateKind> {
  static constexpr std::string_view label = "publish_state";
  static constexpr std::array<std::string_view, 1> texts = {"publishing"};
};

// "edited" is at position 2 of the photo statuses and becomes the enumerator of value 2. "Edited"
// matches nothing and gives `InvalidStoredValue` with the label "status" and the text as read.
template <class E>
base::Result<E, ManifestError> parse_stored(std::string_view text) {
  const auto& texts = StoredEnum<E>::texts;
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (texts[i] == text) return static_cast<E>(i);
  return base::fail(
      ManifestError::InvalidStoredValue{std::string(StoredEnum<E>::label), std::string(text)});
}

}  // namespace cache::manifest
