/*
 * Turns a cull's totals into JSON through an ordered object, which keeps insertion order, so the
 * sequence of the entries below is the sequence a reader of the output sees.
 */
#include "imaging/culling/cull_summary.hpp"

#include <nlohmann/json.hpp>

namespace imaging::culling {

void to_json(nlohmann::ordered_json& out, const CullSummary& summary) {
  out = nlohmann::ordered_json{
      {"buckets", summary.buckets},
      {"photos", summary.photos},
      {"kept", summary.kept},
      {"rejected", summary.rejected},
      {"undecided", summary.undecided},
      {"failed", summary.failed},
      {"reshoot_buckets", summary.reshoot_buckets},
      {"low_coverage_buckets", summary.low_coverage_buckets},
      {"elapsed_ms", summary.elapsed_ms},
  };
}

}  // namespace imaging::culling
