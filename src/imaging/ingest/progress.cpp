/*
 * Writes one progress event as a JSON object whose four keys keep the order they are set in.
 */
#include "imaging/ingest/progress.hpp"

#include <nlohmann/json.hpp>

namespace imaging::ingest {

void to_json(nlohmann::ordered_json& out, const IngestProgressEvent& event) {
  out = nlohmann::ordered_json::object();
  out["current"] = event.current;
  out["total"] = event.total;
  out["filename"] = event.filename;
  out["stage"] = event.stage;
}

}  // namespace imaging::ingest
