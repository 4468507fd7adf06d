#pragma once
// Numbers in log lines: the shortest decimal that reads back as the same
// float, without exponent ("1.5", "0.3", "100"), and "NaN", "inf", "-inf".
#include <string>

namespace imaging::culling::ml {

std::string float_text(float value);

}  // namespace imaging::culling::ml
