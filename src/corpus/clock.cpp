/*
 * Formats the current instant as text through the shared time formatter.
 */
#include "corpus/clock.hpp"

#include "base/time_fmt.hpp"

namespace corpus {

std::string now_rfc3339() { return base::time_fmt::to_rfc3339(base::time_fmt::Instant::now()); }

}  // namespace corpus
