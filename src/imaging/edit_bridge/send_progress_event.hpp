#pragma once
// The payload of "bridge-send-progress": the photo an outbox export is at.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

#include "lib/events.hpp"

namespace imaging::edit_bridge {

struct BridgeSendProgressEvent {
  std::uint64_t current = 0;  // 1-based position in the selection
  std::uint64_t total = 0;
  std::string filename;  // the export name
};

/// {"current", "total", "filename"} in that order.
void to_json(nlohmann::ordered_json& out, const BridgeSendProgressEvent& event);

using SendProgressSink = lib::EventSink<lib::Event::BridgeSendProgress>;

}  // namespace imaging::edit_bridge

template <>
struct lib::EventPayload<lib::Event::BridgeSendProgress> {
  using type = imaging::edit_bridge::BridgeSendProgressEvent;
};
