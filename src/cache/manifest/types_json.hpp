#pragma once
// The JSON the interface receives for photos, cull outcomes and lifecycle
// states, and the strict reader of a stored cull outcome.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"

namespace cache::manifest {

/// One compact object with the 30 camelCase keys in field order, every key
/// present. Ill-formed UTF-8 in a text is written as U+FFFD.
std::string to_json_text(const PhotoRow& photo);
/// Appends the object of `photo` to `out`.
void append_json(std::string& out, const PhotoRow& photo);
/// A JSON array of photo objects in list order.
std::string to_json_text(const std::vector<PhotoRow>& photos);

/// Compact JSON tagged by "kind", the variant's fields after it. Fails with
/// the writer's text when a text is not UTF-8: stored, it could never be
/// read back.
base::Result<std::string, std::string> to_json_text(const CullOutcome& outcome);
/// The outcome's object, or null.
base::Result<std::string, std::string> to_json_text(const std::optional<CullOutcome>& outcome);

/// The JSON string of the state's text.
std::string to_json_text(EngagementStateKind state);

/// Exactly one object tagged by "kind"; "kind" and the variant's own field
/// may appear once each, other keys are ignored. The error text ends with
/// the line and column of the fault.
base::Result<CullOutcome, std::string> cull_outcome_from_json_text(std::string_view text);

/// A verdict passed by the interface: one of the four texts, else the
/// unknown-variant error listing them.
base::Result<CullDecision, std::string> cull_decision_from_json(const nlohmann::json& value);

}  // namespace cache::manifest
