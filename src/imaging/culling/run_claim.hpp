#pragma once
// The claim under which the application started a cull. A run that carries
// one stops, as cancelled, once the claim is no longer the engagement's (a
// reset removed it, or a new finalize replaced it), and each of its verdict
// writes also needs the engagement still finalizing: a reset or a commit
// during the run leaves no later write. The tools run without a claim.
#include <cstdint>
#include <string>

#include "cache/manifest/cull_write_guard.hpp"
#include "lib/app_state.hpp"

namespace imaging::culling {

struct RunClaim {
  lib::AppState* state = nullptr;
  std::string engagement_id;
  std::uint64_t generation = 0;

  bool current() const { return state->is_current_claim(engagement_id, generation); }
  cache::manifest::CullWriteGuard write_guard() const {
    return {engagement_id, [this] { return current(); }};
  }
};

}  // namespace imaging::culling
