#pragma once
// The current time as the corpus tools store it.
#include <string>

namespace corpus {

/// Now, as RFC 3339 text in UTC ("+00:00", the fewest exact fraction digits).
std::string now_rfc3339();

}  // namespace corpus
