/*
 * Builds the two event payloads as JSON; ordered_json keeps keys in insertion order, so the order
 * of the assignments is the order in the output.
 */
#include "imaging/edit_bridge/inbox_event.hpp"

#include <nlohmann/json.hpp>

namespace imaging::edit_bridge {

void to_json(nlohmann::ordered_json& out, const BridgeInboxEvent& event) {
  out = nlohmann::ordered_json::object();
  out["engagementId"] = event.engagement_id;
  out["filename"] = event.filename;
  out["kind"] = event.kind;
  // The null is spelled out so that the key is present even without an id.
  out["photoId"] = event.photo_id ? nlohmann::ordered_json(*event.photo_id) : nlohmann::ordered_json(nullptr);
}

void to_json(nlohmann::ordered_json& out, const BridgeStatusEvent& event) {
  out = nlohmann::ordered_json::object();
  out["engagementId"] = event.engagement_id;
  out["rejectedCount"] = event.rejected_count;
}

}  // namespace imaging::edit_bridge
