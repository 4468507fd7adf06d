/*
 * Checks that parallel_for calls each index below the count once, has finished them all when it
 * returns, and makes no call for a count of zero.
 */
#include "runtime/data_parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

TEST(DataParallel, CallsEveryIndexExactlyOnce) {
  constexpr std::size_t k_count = 10000;
  // Atomic because the calls may come from several threads.
  std::vector<std::atomic<int>> calls(k_count);
  runtime::parallel_for(k_count, [&](std::size_t i) { ++calls[i]; });
  for (std::size_t i = 0; i < k_count; ++i) ASSERT_EQ(calls[i].load(), 1) << i;
  EXPECT_GE(runtime::data_parallel_threads(), 1u);
}

TEST(DataParallel, NothingToDoCallsNothing) {
  bool called = false;
  runtime::parallel_for(0, [&](std::size_t) { called = true; });
  EXPECT_FALSE(called);
}

}  // namespace
