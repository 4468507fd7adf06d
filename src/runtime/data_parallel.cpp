#include "runtime/data_parallel.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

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

}  // namespace

void parallel_for(std::size_t count, const std::function<void(std::size_t)>& body) {
  if (count == 0) return;
  arena().execute([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count), [&](const auto& range) {
      for (std::size_t i = range.begin(); i != range.end(); ++i) body(i);
    });
  });
}

std::size_t data_parallel_threads() { return static_cast<std::size_t>(arena().max_concurrency()); }

}  // namespace runtime
