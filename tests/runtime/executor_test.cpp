#include "runtime/executor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "logging/log_capture.hpp"
#include "runtime/blocking.hpp"
#include "runtime/idle.hpp"
#include "runtime/pool_call.hpp"

namespace {

using namespace std::chrono_literals;

runtime::Task<int> add_one(int n) { co_return n + 1; }

runtime::Task<int> chain(int depth) {
  int total = 0;
  for (int i = 0; i < depth; ++i) total = co_await add_one(total);
  co_return total;
}

TEST(Executor, AwaitsNestedTasksWithoutGrowingTheStack) {
  EXPECT_EQ(runtime::block_on(chain(100000)), 100000);
}

runtime::Task<void> throws() {
  throw std::runtime_error("bad body");
  co_return;
}

TEST(Executor, AFailureReachesTheAwaiter) {
  EXPECT_THROW(runtime::block_on(throws()), std::runtime_error);
}

TEST(Executor, BlockingWorkRunsOffTheExecutorAndResumesOnIt) {
  struct Seen {
    bool work_on_executor = true;
    bool resumed_on_executor = false;
    int value = 0;
  };
  const auto seen = runtime::block_on([]() -> runtime::Task<Seen> {
    Seen s;
    const auto value = co_await runtime::spawn_blocking([&s] {
      s.work_on_executor = runtime::on_executor_thread();
      return 41;
    });
    s.resumed_on_executor = runtime::on_executor_thread();
    s.value = value ? value.value() + 1 : -1;
    co_return s;
  }());
  EXPECT_FALSE(seen.work_on_executor);
  EXPECT_TRUE(seen.resumed_on_executor);
  EXPECT_EQ(seen.value, 42);
}

TEST(Executor, ContinuedBlockingWorkKeepsTheCallerOnItsPoolThread) {
  struct Seen {
    std::thread::id first_work, after_first, second_work, after_second;
    bool first_on_executor = true;
    bool after_first_on_pool = false;
    std::string failure;
    bool back_on_executor = false;
  };
  const auto seen = runtime::block_on([]() -> runtime::Task<Seen> {
    Seen s;
    (void)co_await runtime::continue_blocking([&s] {
      s.first_work = std::this_thread::get_id();
      s.first_on_executor = runtime::on_executor_thread();
    });
    s.after_first = std::this_thread::get_id();
    s.after_first_on_pool = runtime::on_blocking_pool_thread();
    (void)co_await runtime::continue_blocking([&s] { s.second_work = std::this_thread::get_id(); });
    s.after_second = std::this_thread::get_id();
    const auto thrown =
        co_await runtime::continue_blocking([]() -> int { throw std::runtime_error("disk on fire"); });
    s.failure = thrown ? "no failure" : thrown.error().message;
    // An ordinary blocking call takes the caller back to the executor.
    (void)co_await runtime::spawn_blocking([] {});
    s.back_on_executor = runtime::on_executor_thread();
    co_return s;
  }());
  EXPECT_FALSE(seen.first_on_executor);
  EXPECT_TRUE(seen.after_first_on_pool);
  EXPECT_EQ(seen.after_first, seen.first_work);
  // Already on the pool: run right there, no hand-off.
  EXPECT_EQ(seen.second_work, seen.first_work);
  EXPECT_EQ(seen.after_second, seen.first_work);
  EXPECT_EQ(seen.failure, "disk on fire");
  EXPECT_TRUE(seen.back_on_executor);
}

TEST(Executor, ThrowingBlockingWorkIsAFailureValue) {
  const auto message = runtime::block_on([]() -> runtime::Task<std::string> {
    const auto result = co_await runtime::spawn_blocking([]() -> int { throw std::runtime_error("disk on fire"); });
    co_return result ? std::string("no failure") : result.error().message;
  }());
  EXPECT_EQ(message, "disk on fire");
}

TEST(Executor, SleepWaitsWithoutHoldingAWorker) {
  // Ten sleepers per worker. Were a sleeping task to hold its worker, no more
  // than one sleeper per worker could have started before the first one woke;
  // released workers start them all, each in microseconds, long before a
  // sleep of two seconds ends. Nothing here reads how long the run took.
  const std::size_t sleepers = runtime::executor_threads() * 10;
  std::atomic<std::size_t> started{0}, done{0}, started_at_first_wake{0};
  for (std::size_t i = 0; i < sleepers; ++i) {
    runtime::spawn([](std::atomic<std::size_t>& begun, std::atomic<std::size_t>& ended,
                      std::atomic<std::size_t>& seen) -> runtime::Task<void> {
      ++begun;
      co_await runtime::sleep_for(2s);
      std::size_t none = 0;
      seen.compare_exchange_strong(none, begun.load());
      ++ended;
    }(started, done, started_at_first_wake));
  }
  ASSERT_TRUE(runtime::wait_until_idle(std::chrono::steady_clock::now() + 10min));
  EXPECT_EQ(done, sleepers);
  EXPECT_EQ(started_at_first_wake, sleepers);
}

// The panic records of the log, waited for: reports come from worker threads.
// The panic records ending with ": <ending>", once each of `endings` is
// seen or after five seconds. Other tests' late records are left out.
std::vector<std::string> panic_records(const lf_test::LogCapture& capture, const std::vector<std::string>& endings) {
  std::vector<std::string> found;
  for (int i = 0; i < 500; ++i) {
    found.clear();
    for (const auto& event : capture.events())
      for (const auto& ending : endings)
        if (event.message.find("native-core panic on thread") != std::string::npos &&
            event.message.ends_with(": " + ending))
          found.push_back(event.message);
    if (found.size() >= endings.size()) break;
    std::this_thread::sleep_for(10ms);
  }
  return found;
}

TEST(Executor, SpawnedTaskThatThrowsDoesNotStopOthers) {
  lf_test::LogCapture capture;
  runtime::spawn(throws());
  EXPECT_EQ(runtime::block_on(add_one(1)), 2);
  // Its report is waited for, so that it cannot land in the next test's log.
  EXPECT_EQ(panic_records(capture, {"bad body"}).size(), 1u);
}

// Neither a spawned task nor a posted job may end without a trace: each is
// reported once, as a panic of the thread it ran on, and the executor goes on.
TEST(Executor, ATaskOrJobThatThrowsIsReportedAsAPanic) {
  lf_test::LogCapture capture;
  runtime::spawn(throws());
  runtime::post([] { throw std::runtime_error("bad job"); });
  const std::vector<std::string> endings = {"bad body", "bad job"};
  const auto records = panic_records(capture, endings);
  ASSERT_EQ(records.size(), 2u);
  for (const auto& expected : endings) {
    const bool seen = std::any_of(records.begin(), records.end(), [&](const std::string& line) {
      return line.find("[panic][ERROR] native-core panic on thread 'lf-runtime' at ") != std::string::npos &&
             line.ends_with(": " + expected);
    });
    EXPECT_TRUE(seen) << expected;
  }
  EXPECT_EQ(runtime::block_on(add_one(1)), 2);
}

}  // namespace
