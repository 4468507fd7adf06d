#pragma once
// The engagement-state machine: collecting → finalizing → finalized, and the
// reads and writes of its row that the lifecycle commands share.
#include <functional>
#include <string_view>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "errors/command_error.hpp"
#include "imaging/finalize/finalize_error.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::finalize {

/// The engagement's state; a missing row is created as collecting.
base::Result<cache::manifest::EngagementStateKind, FinalizeError> open_with_lazy_init(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id);

/// collecting → finalizing, the recovery counter back to 0. `before` runs
/// once the move is allowed and before it is written (the profile choice is
/// stored there, so that a finalizing engagement always has its own); its
/// failure leaves the engagement collecting.
base::Result<void, errors::CommandError> finalize_work(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id,
    const std::function<base::Result<void, errors::CommandError>()>& before);

/// finalizing → finalized, stamped now.
base::Result<void, FinalizeError> commit_finalize_inner(const cache::manifest::Manifest& manifest,
                                                        std::string_view engagement_id);

/// Stores now as the review time, in any state.
base::Result<void, errors::CommandError> mark_cull_reviewed_work(const cache::manifest::Manifest& manifest,
                                                                 std::string_view engagement_id);

}  // namespace imaging::finalize
