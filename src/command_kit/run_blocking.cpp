/*
 * Supplies the non-template helpers of the blocking command runner: the error for a failed task
 * and the JSON null answer.
 */
#include "command_kit/run_blocking.hpp"

namespace command_kit {

errors::CommandError blocking_task_failed(const runtime::TaskFailure& failure) {
  return errors::CommandError(errors::CommandErrorCode::Internal, "blocking task failed: " + failure.message);
}

namespace detail {

lib::CommandOutput null_output() { return lib::CommandOutput::from_json_text("null"); }

}  // namespace detail

}  // namespace command_kit
