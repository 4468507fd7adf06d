/*
 * Turns one export progress report into a JSON object, assigning the keys in sequence because
 * ordered_json keeps insertion order.
 */
#include "imaging/edit_bridge/send_progress_event.hpp"

#include <nlohmann/json.hpp>

namespace imaging::edit_bridge {

void to_json(nlohmann::ordered_json& out, const BridgeSendProgressEvent& event) {
  out = nlohmann::ordered_json::object();
  out["current"] = event.current;
  out["total"] = event.total;
  out["filename"] = event.filename;
}

}  // namespace imaging::edit_bridge
