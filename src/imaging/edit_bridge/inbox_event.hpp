#pragma once
// The payloads of "bridge-inbox-event" (an edited image seen in the inbox)
// and "bridge-status-event" (the editor's rejections applied).
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "lib/events.hpp"

namespace imaging::edit_bridge {

struct BridgeInboxEvent {
  std::string engagement_id;
  std::string filename;  // the inbox file's name
  std::string kind;      // "processing", "reattached" or "unmatched"
  std::optional<std::string> photo_id;  // none only for "unmatched"
};

/// {"engagementId", "filename", "kind", "photoId"} in that order; photoId
/// null when absent.
void to_json(nlohmann::ordered_json& out, const BridgeInboxEvent& event);

struct BridgeStatusEvent {
  std::string engagement_id;
  std::uint64_t rejected_count = 0;
};

/// {"engagementId", "rejectedCount"} in that order.
void to_json(nlohmann::ordered_json& out, const BridgeStatusEvent& event);

using InboxEventSink = lib::EventSink<lib::Event::BridgeInboxEvent>;
using StatusEventSink = lib::EventSink<lib::Event::BridgeStatusEvent>;

}  // namespace imaging::edit_bridge

template <>
struct lib::EventPayload<lib::Event::BridgeInboxEvent> {
  using type = imaging::edit_bridge::BridgeInboxEvent;
};

template <>
struct lib::EventPayload<lib::Event::BridgeStatusEvent> {
  using type = imaging::edit_bridge::BridgeStatusEvent;
};
