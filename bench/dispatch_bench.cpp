// The dispatcher's own cost per call: a trivial command through the whole
// path (table lookup, a task on the executor, parameter reading, the answer
// written as JSON), against the bare executor round trip it is built on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/command_registry.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_call.hpp"
#include "lib/invoke_handler.hpp"
#include "runtime/executor.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// One call in flight at a time; the answer wakes the benchmark thread.
struct Waiter {
  std::atomic<bool> done{false};
  void signal() {
    done.store(true, std::memory_order_release);
    done.notify_one();
  }
  void wait() {
    done.wait(false, std::memory_order_acquire);
    done.store(false, std::memory_order_relaxed);
  }
};

// Median seconds per round trip of a job posted to the executor that only
// wakes the poster.
double bare_round_trip_seconds() {
  constexpr int k_trips = 20000;
  std::vector<double> runs;
  Waiter waiter;
  for (int run = 0; run < 5; ++run) {
    const auto start = Clock::now();
    for (int i = 0; i < k_trips; ++i) {
      runtime::post([&waiter] { waiter.signal(); });
      waiter.wait();
    }
    runs.push_back(std::chrono::duration<double>(Clock::now() - start).count() / k_trips);
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

const lib::CommandTable& bench_table() {
  static const lib::CommandTable table = [] {
    lib::CommandTable t;
    t.add_async(
        "touch",
        [](const std::string& engagement_id) -> runtime::Task<lib::CommandResult> {
          co_return lib::Json(engagement_id.size());
        },
        lib::param::Arg<std::string>{"engagementId"});
    return t;
  }();
  return table;
}

void run_calls(benchmark::State& state, const char* name, const lib::CommandTable& table) {
  static const double reference = bare_round_trip_seconds();
  const lib::AppHandle app;
  const auto args = nlohmann::ordered_json{{"engagementId", "e1"}};
  Waiter waiter;
  const auto start = Clock::now();
  for (auto _ : state) {
    auto call = lib::make_call(name, args, lib::Resolver([&waiter](lib::Answer answer) {
                                 benchmark::DoNotOptimize(answer.json.data());
                                 waiter.signal();
                               }));
    lib::dispatch_call(app, call, table);
    waiter.wait();
  }
  const double ours = std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
  state.counters["us_per_call"] = ours * 1e6;
  state.counters["bare_round_trip_us"] = reference * 1e6;
  state.counters["speed_vs_bare_round_trip"] = reference / ours;  // 1.0 = no cost beyond the hop
}

void BM_dispatch_async_round_trip(benchmark::State& state) { run_calls(state, "touch", bench_table()); }
BENCHMARK(BM_dispatch_async_round_trip)->UseRealTime();

// The immediate path never leaves the calling thread.
void BM_dispatch_immediate_cancel_upload(benchmark::State& state) {
  run_calls(state, "cancel_upload", app::command_table());
}
BENCHMARK(BM_dispatch_immediate_cancel_upload)->UseRealTime();

}  // namespace
