#pragma once
// The error of the engagement-state transitions. It carries no detail: the
// interface sees the variant's text alone.
#include <cstdint>
#include <string_view>

#include "errors/command_error.hpp"
#include "errors/manifest_error.hpp"

namespace imaging::finalize {

enum class FinalizeError : std::uint8_t { InvalidTransition, UnknownEngagement, ResetForbidden, ManifestError };

/// "invalid_transition", "unknown_engagement", "reset_forbidden", "manifest_error".
std::string_view text(FinalizeError error);

/// Code invalid_transition, engagement_not_found, reset_forbidden or
/// manifest_unavailable, the variant's text as the message.
errors::CommandError to_command_error(FinalizeError error);

/// A failed state update: no row matched → unknown_engagement, anything else
/// → manifest_error.
FinalizeError classify_update_failure(const errors::ManifestError& error);

}  // namespace imaging::finalize
