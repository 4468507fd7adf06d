#pragma once
// Timing one call of the cull as a stage, for the calls that are not a scope.
#include <chrono>
#include <string_view>

#include "imaging/timing.hpp"

namespace imaging::culling {

/// Runs `work` and returns its result; when timing is on, records how long
/// it took as `stage` of `item`.
template <class F>
auto timed_call(std::string_view item, std::string_view stage, F&& work) {
  if (!timing::enabled()) return work();
  const auto start = std::chrono::steady_clock::now();
  auto result = work();
  timing::record(timing::global_sink(), item, stage, std::chrono::steady_clock::now() - start);
  return result;
}

}  // namespace imaging::culling
