/*
 * Turns a model download progress event into ordered JSON, with the phase nested as its own tagged
 * object, so a reader can switch on "kind" before it looks for keys that only some phases carry.
 */
#include "imaging/model_install/progress_event.hpp"

#include <nlohmann/json.hpp>

namespace imaging::model_install {
namespace {

nlohmann::ordered_json phase_json(const ModelDownloadPhase& phase) {
  struct Writer {
    nlohmann::ordered_json operator()(const Downloading& d) const {
      return {{"kind", "downloading"}, {"bytes_downloaded", d.bytes_downloaded}, {"bytes_total", d.bytes_total}};
    }
    nlohmann::ordered_json operator()(const Verifying&) const { return {{"kind", "verifying"}}; }
    nlohmann::ordered_json operator()(const Ready&) const { return {{"kind", "ready"}}; }
    nlohmann::ordered_json operator()(const Failed& f) const { return {{"kind", "failed"}, {"reason", f.reason}}; }
  };
  // std::visit needs an overload for each alternative, so a phase added to the variant will not
  // compile until Writer handles it.
  return std::visit(Writer{}, phase);
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const ModelDownloadProgressEvent& event) {
  out = nlohmann::ordered_json::object();
  out["modelId"] = event.model_id;
  out["localFilename"] = event.local_filename;
  out["phase"] = phase_json(event.phase);
}

}  // namespace imaging::model_install
