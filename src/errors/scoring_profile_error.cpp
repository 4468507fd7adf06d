/*
 * Builds the readable message from a fixed prefix chosen by `kind` and the stored `text`.
 */
#include "errors/scoring_profile_error.hpp"

namespace errors {

std::string ScoringProfileError::message() const {
  using enum ScoringProfileErrorKind;
  switch (kind) {
    case Io: return "Scoring profile I/O error: " + text;
    case Parse: return "Scoring profile parse failed: " + text;
    case Validation: return "Scoring profile validation failed: " + text;
    case UnknownPreset: return "Unknown scoring profile: " + text;
  }
  // Reached only when `kind` holds no named enumerator.
  return text;
}

}  // namespace errors
