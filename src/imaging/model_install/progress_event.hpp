#pragma once
// The payload of "model-download-progress": which model, and the phase its
// install reached.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <variant>

#include "lib/events.hpp"

namespace imaging::model_install {

struct Downloading {
  std::uint64_t bytes_downloaded = 0;
  std::uint64_t bytes_total = 0;
};
struct Verifying {};
struct Ready {};
struct Failed {
  std::string reason;
};

/// Written as an object tagged by "kind" ("downloading", "verifying",
/// "ready", "failed"), its other keys in snake case.
using ModelDownloadPhase = std::variant<Downloading, Verifying, Ready, Failed>;

struct ModelDownloadProgressEvent {
  std::string model_id;
  std::string local_filename;
  ModelDownloadPhase phase;
};

/// {"modelId", "localFilename", "phase"} in that order.
void to_json(nlohmann::ordered_json& out, const ModelDownloadProgressEvent& event);

using ModelDownloadSink = lib::EventSink<lib::Event::ModelDownloadProgress>;

}  // namespace imaging::model_install

template <>
struct lib::EventPayload<lib::Event::ModelDownloadProgress> {
  using type = imaging::model_install::ModelDownloadProgressEvent;
};
