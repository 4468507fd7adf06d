/*
 * Checks that the worker index is 0 on the calling thread and below the thread count inside a
 * loop, whose workers report misses through one atomic flag.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "runtime/data_parallel.hpp"

namespace runtime {
namespace {

TEST(DataParallelWorkerIndex, IsZeroOffThePoolAndBelowTheThreadCountOnIt) {
  EXPECT_EQ(current_worker_index(), 0u);
  std::atomic<bool> out_of_range{false};
  parallel_for(1000, [&](std::size_t) {
    if (current_worker_index() >= data_parallel_threads()) out_of_range = true;
  });
  EXPECT_FALSE(out_of_range);
  EXPECT_EQ(current_worker_index(), 0u) << "back on this thread after the loop";
}

}  // namespace
}  // namespace runtime
