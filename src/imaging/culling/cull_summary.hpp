#pragma once
// The totals of one cull run.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/culling/models/model_set.hpp"

namespace imaging::culling {

using models::CullModelPaths;

struct CullSummary {
  std::uint64_t buckets = 0;    // buckets written
  std::uint64_t photos = 0;     // rows of every bucket plus the unassigned rows
  std::uint64_t kept = 0;
  std::uint64_t rejected = 0;   // the unassigned pass's rejections included
  std::uint64_t undecided = 0;  // the unassigned pass's undecided and every failed photo included
  std::uint64_t failed = 0;     // photos whose signal function failed in a bucket
  std::uint64_t reshoot_buckets = 0;
  std::vector<std::string> low_coverage_buckets;  // bucket keys, in processing order
  std::uint64_t elapsed_ms = 0;

  bool operator==(const CullSummary&) const = default;
};

/// The summary as a JSON object, fields in declaration order under their own
/// names.
void to_json(nlohmann::ordered_json& out, const CullSummary& summary);

}  // namespace imaging::culling
