/*
 * Maps the transition errors to fixed texts and command errors, and sorts a failed manifest update
 * into one of two of them; the text doubles as the command error's message, so changing a string
 * here changes what both give out.
 */
#include "imaging/finalize/finalize_error.hpp"

namespace imaging::finalize {

std::string_view text(FinalizeError error) {
  switch (error) {
    case FinalizeError::InvalidTransition: return "invalid_transition";
    case FinalizeError::UnknownEngagement: return "unknown_engagement";
    case FinalizeError::ResetForbidden: return "reset_forbidden";
    case FinalizeError::ManifestError: return "manifest_error";
  }
  // Only a value outside the enumerators gets here, as each named case returns.
  return "manifest_error";
}

errors::CommandError to_command_error(FinalizeError error) {
  using errors::CommandErrorCode;
  switch (error) {
    case FinalizeError::InvalidTransition: return {CommandErrorCode::InvalidTransition, text(error)};
    case FinalizeError::UnknownEngagement: return {CommandErrorCode::EngagementNotFound, text(error)};
    case FinalizeError::ResetForbidden: return {CommandErrorCode::ResetForbidden, text(error)};
    case FinalizeError::ManifestError: break;
  }
  // ManifestError and a value outside the enum share this exit, so both answer
  // manifest_unavailable.
  return {CommandErrorCode::ManifestUnavailable, text(FinalizeError::ManifestError)};
}

FinalizeError classify_update_failure(const errors::ManifestError& error) {
  return error.kind() == errors::ManifestErrorKind::EngagementStateMissing ? FinalizeError::UnknownEngagement
                                                                           : FinalizeError::ManifestError;
}

}  // namespace imaging::finalize
