#include "imaging/culling/ml/float_text.hpp"

#include <charconv>
#include <cmath>

namespace imaging::culling::ml {

std::string float_text(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Fixed notation never needs more than 39 integer and 45 fraction digits
  // for a float; the shortest form that reads back the same is chosen.
  char text[128];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace imaging::culling::ml
