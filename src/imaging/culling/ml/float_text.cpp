#include "imaging/culling/ml/float_text.hpp"

#include <charconv>
#include <cmath>

namespace imaging::culling::ml {

std::string float_text(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  char big[128];
  auto [end, ec] = std::to_chars(big, big + sizeof big, value, std::chars_format::fixed);
  if (ec != std::errc()) {
    auto [e2, ec2] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec2 == std::errc() ? std::string(buffer, e2) : std::string("?");
  }
  return std::string(big, end);
}

}  // namespace imaging::culling::ml
