/*
 * Checks a semaphore whose permits are objects that return themselves when destroyed. The test
 * thread takes permits directly, while waiter coroutines on the executor wait for one and answer
 * through a promise; releasing the held permit or closing the semaphore lets them go on.
 */
#include "runtime/semaphore.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "runtime/executor.hpp"

namespace {

using namespace std::chrono_literals;
using runtime::Semaphore;

TEST(Semaphore, PermitsAreCountedAndComeBackWhenDestroyed) {
  const auto sem = Semaphore::create(2);
  auto a = sem->try_acquire();
  auto b = sem->try_acquire();
  ASSERT_TRUE(a && b);
  const auto c = sem->try_acquire();
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), Semaphore::TryAcquireError::NoPermits);
  { auto moved = std::move(a).value(); }
  // One of the two permits is back and b still holds the other.
  EXPECT_EQ(sem->available_permits(), 1u);
  EXPECT_TRUE(sem->try_acquire());
}

// Waits for a permit on the executor, holds it briefly and reports whether
// it got one.
runtime::Task<void> waiter(std::shared_ptr<Semaphore> sem, std::atomic<int>& holders, std::promise<bool> granted) {
  bool ok = false;
  {
    auto permit = co_await sem->acquire();
    // With a single permit, a second holder at the same time would count 2 and report false.
    const bool alone = ++holders == 1;
    co_await runtime::sleep_for(1ms);
    --holders;
    // After a close the permit is empty, so the answer is false.
    ok = permit.has_value() && alone;
  }  // the permit is back before the test hears of it
  granted.set_value(ok);
}

TEST(Semaphore, WaitersGetThePermitOneAtATimeAsItReturns) {
  const auto sem = Semaphore::create(1);
  auto held = sem->try_acquire();
  ASSERT_TRUE(held);
  std::atomic<int> holders{0};
  std::vector<std::future<bool>> granted;
  for (int i = 0; i < 3; ++i) {
    std::promise<bool> p;
    granted.push_back(p.get_future());
    runtime::spawn(waiter(sem, holders, std::move(p)));
  }
  EXPECT_EQ(granted[0].wait_for(50ms), std::future_status::timeout);
  { auto release = std::move(held).value(); }
  for (auto& g : granted) {
    ASSERT_EQ(g.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(g.get());
  }
  // Exact without further waiting, because each waiter returns its permit before it answers.
  EXPECT_EQ(sem->available_permits(), 1u);
}

TEST(Semaphore, ClosingWakesWaitersWithNothingAndRefusesLaterAcquires) {
  const auto sem = Semaphore::create(1);
  auto held = sem->try_acquire();
  ASSERT_TRUE(held);
  std::atomic<int> holders{0};
  std::promise<bool> p;
  auto granted = p.get_future();
  runtime::spawn(waiter(sem, holders, std::move(p)));
  // Gives the waiter time to start waiting, so that the close has someone to wake.
  std::this_thread::sleep_for(20ms);
  sem->close();
  ASSERT_EQ(granted.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(granted.get());
  // The permit is still held here, so Closed takes precedence over NoPermits.
  const auto late = sem->try_acquire();
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), Semaphore::TryAcquireError::Closed);
}

}  // namespace
