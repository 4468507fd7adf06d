#pragma once
// Float to unsigned 32-bit pixel counts without undefined behaviour.
#include <cstdint>

namespace imaging::culling {

/// `value` truncated toward zero and clamped to the unsigned 32-bit range:
/// NaN and anything below 1 give 0, anything from 2^32 on the largest value.
constexpr std::uint32_t saturating_u32(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(value);
}

}  // namespace imaging::culling
