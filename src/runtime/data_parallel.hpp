#pragma once
// The one data-parallel pool of the process, shared by all image work so that
// concurrent jobs split the cores instead of each starting threads of its own.
#include <cstddef>
#include <functional>

namespace runtime {

/// Calls `body(i)` for every i in [0, count) on the data-parallel pool and
/// returns when all calls have returned. The calling thread takes part. Calls
/// may run in any order and at the same time; `body` must not throw.
void parallel_for(std::size_t count, const std::function<void(std::size_t)>& body);

/// Queues `job` to run once on the data-parallel pool and returns at once.
/// The job counts as background work (runtime/idle.hpp) until it has run;
/// `job` must not throw.
void spawn_parallel(std::function<void()> job);

/// Number of threads the pool may use at once.
std::size_t data_parallel_threads();

/// The index (0 to `data_parallel_threads()` - 1) of the pool thread running
/// the calling `parallel_for` body; 0 on any thread outside such a body.
/// Threads running bodies at the same time have different indices, so a
/// per-index resource is never shared between two of them.
std::size_t current_worker_index();

}  // namespace runtime
