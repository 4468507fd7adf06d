#include "runtime/idle.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "runtime/blocking.hpp"
#include "runtime/executor.hpp"

namespace {

using namespace std::chrono_literals;

std::chrono::steady_clock::time_point in(std::chrono::milliseconds d) { return std::chrono::steady_clock::now() + d; }

// Sleeps on a timer, then works on the blocking pool, then on the executor:
// idleness must not be seen at any hand-over between them.
runtime::Task<void> relay(std::shared_ptr<std::atomic<int>> stage) {
  co_await runtime::sleep_for(50ms);
  stage->store(1);
  const auto done = co_await runtime::spawn_blocking([&stage] {
    std::this_thread::sleep_for(50ms);
    stage->store(2);
  });
  EXPECT_TRUE(done);
  runtime::post([stage] {
    std::this_thread::sleep_for(20ms);
    stage->store(3);
  });
}

TEST(WaitUntilIdle, WaitsForTimersBlockingJobsAndPostedJobs) {
  ASSERT_TRUE(runtime::wait_until_idle(in(10s)));  // whatever earlier tests left
  auto stage = std::make_shared<std::atomic<int>>(0);
  runtime::spawn(relay(stage));
  EXPECT_TRUE(runtime::wait_until_idle(in(10s)));
  EXPECT_EQ(stage->load(), 3);
}

TEST(WaitUntilIdle, GivesUpAtTheDeadline) {
  ASSERT_TRUE(runtime::wait_until_idle(in(10s)));
  std::atomic<bool> release{false};
  runtime::blocking_pool().post([&release] {
    while (!release.load()) std::this_thread::sleep_for(1ms);
  });
  EXPECT_FALSE(runtime::wait_until_idle(in(30ms)));
  release.store(true);
  EXPECT_TRUE(runtime::wait_until_idle(in(10s)));
}

}  // namespace
