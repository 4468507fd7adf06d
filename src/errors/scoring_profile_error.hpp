#pragma once
#include <cstdint>
#include <string>

namespace errors {

enum class ScoringProfileErrorKind : std::uint8_t { Io, Parse, Validation, UnknownPreset };

/// Why a scoring profile could not be loaded.
struct ScoringProfileError {
  ScoringProfileErrorKind kind;
  std::string text;  // the I/O or parser message, the failed rule, or the preset name

  std::string message() const;
};

}  // namespace errors
