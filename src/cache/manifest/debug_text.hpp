#pragma once
// The debug forms that record-operation log lines print: a text quoted, an
// absent value as None, a present one as Some( ) around its debug form.
#include <cstdint>
#include <optional>
#include <string>

namespace cache::manifest {

/// Shortest text that reads back the same value, always with a fraction or
/// an exponent: 1.0, 0.25, 1e16, 1e-7, -0.0, inf, NaN.
std::string debug_float(double value);

std::string debug_optional(const std::optional<std::string>& value);
std::string debug_optional(std::optional<double> value);
std::string debug_optional(std::optional<std::int64_t> value);

}  // namespace cache::manifest
