#pragma once
// The payload of "ingest-progress": how many files of an import are finished.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

#include "lib/events.hpp"

namespace imaging::ingest {

struct IngestProgressEvent {
  std::uint64_t current = 0;  // files finished so far; 0 in the first event
  std::uint64_t total = 0;
  std::string filename;       // the file just finished; "" in the first event
  std::string stage;          // "indexing" in the first event, then "done"
  bool operator==(const IngestProgressEvent&) const = default;
};

void to_json(nlohmann::ordered_json& out, const IngestProgressEvent& event);

}  // namespace imaging::ingest

template <>
struct lib::EventPayload<lib::Event::IngestProgress> {
  using type = imaging::ingest::IngestProgressEvent;
};

namespace imaging::ingest::progress {

using IngestProgressSink = lib::EventSink<lib::Event::IngestProgress>;

inline constexpr const char* k_stage_indexing = "indexing";
inline constexpr const char* k_stage_done = "done";

}  // namespace imaging::ingest::progress
