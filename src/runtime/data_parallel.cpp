#include "runtime/data_parallel.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <utility>

#include "runtime/idle.hpp"

namespace runtime {
namespace {

// Never destroyed: work may still be running in it when static destructors
// run at exit.
tbb::task_arena& arena() {
  static auto* instance = [] {
    auto* a = new tbb::task_arena(tbb::task_arena::automatic);
    a->initialize();
    return a;
  }();
  return *instance;
}

// How many `parallel_for` bodies the calling thread is inside: the arena's
// thread index names a slot of this pool only there.
thread_local unsigned t_body_depth = 0;

struct BodyScope {
  BodyScope() { ++t_body_depth; }
  ~BodyScope() { --t_body_depth; }
};

}  // namespace

void parallel_for(std::size_t count, const std::function<void(std::size_t)>& body) {
  if (count == 0) return;
  arena().execute([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count), [&](const auto& range) {
      const BodyScope scope;
      for (std::size_t i = range.begin(); i != range.end(); ++i) body(i);
    });
  });
}

void spawn_parallel(std::function<void()> job) {
  detail::work_queued();
  arena().enqueue([job = std::move(job)] {
    const detail::WorkDone done;
    job();
  });
}

std::size_t data_parallel_threads() { return static_cast<std::size_t>(arena().max_concurrency()); }

std::size_t current_worker_index() {
  if (t_body_depth == 0) return 0;
  const int index = tbb::this_task_arena::current_thread_index();
  return index < 0 ? 0 : static_cast<std::size_t>(index);
}

}  // namespace runtime
