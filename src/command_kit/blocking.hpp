#pragma once
// The way a command hands blocking work (files, databases, CPU) to the
// blocking pool without doing it on an executor thread.
#include <chrono>
#include <future>
#include <string>
#include <utility>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "runtime/blocking.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/task.hpp"

namespace command_kit {

template <class T>
using CommandResult = base::Result<T, errors::CommandError>;

/// The command error of a blocking task that ended by failing instead of
/// returning: code internal, "blocking task failed: " and the failure.
errors::CommandError blocking_task_failed(const runtime::TaskFailure& failure);

/// The result of blocking work, available once the work has run.
template <class T>
class PendingCommand {
 public:
  using Task = std::future<base::Result<CommandResult<T>, runtime::TaskFailure>>;

  explicit PendingCommand(Task task) : task_(std::move(task)) {}

  /// A result that is known already; no work runs.
  static PendingCommand ready(CommandResult<T> result) {
    std::promise<base::Result<CommandResult<T>, runtime::TaskFailure>> promise;
    promise.set_value(base::Result<CommandResult<T>, runtime::TaskFailure>(std::move(result)));
    return PendingCommand(promise.get_future());
  }

  /// True when the result is there within `timeout`.
  template <class Rep, class Period>
  bool wait_for(std::chrono::duration<Rep, Period> timeout) const {
    return task_.wait_for(timeout) == std::future_status::ready;
  }

  /// Waits for the work: its own result, or the internal error of a failed
  /// task. Call once.
  CommandResult<T> get() {
    auto outcome = task_.get();
    if (!outcome) return base::fail(blocking_task_failed(outcome.error()));
    return std::move(outcome).value();
  }

 private:
  Task task_;
};

/// Runs `work` (no arguments, returning `CommandResult<T>`) on the process's
/// blocking pool. The pool stores jobs as std::function, so `work` must be
/// copyable.
template <class Work, class R = std::invoke_result_t<Work>>
PendingCommand<typename R::value_type> run_blocking_command(Work work) {
  return PendingCommand<typename R::value_type>(runtime::blocking_pool().spawn(std::move(work)));
}

/// From a command body on the executor: runs `work` (no arguments, returning
/// `CommandResult<T>`) on the blocking pool and resumes with its result, or
/// the internal error of a failed task. `work` is borrowed: the awaiting
/// frame outlives it.
template <class Work, class R = std::invoke_result_t<Work&>>
runtime::Task<R> on_blocking_pool(Work& work) {
  auto outcome = co_await runtime::spawn_blocking([&] { return work(); });
  if (!outcome) co_return base::fail(blocking_task_failed(outcome.error()));
  co_return std::move(outcome).value();
}

}  // namespace command_kit
