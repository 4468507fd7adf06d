/*
 * Turns a failed pool task into an internal command error, keeping the failure's message after a
 * prefix.
 */
#include "command_kit/blocking.hpp"

namespace command_kit {

errors::CommandError blocking_task_failed(const runtime::TaskFailure& failure) {
  return errors::CommandError(errors::CommandErrorCode::Internal,
                                     "blocking task failed: " + failure.message);
}

}  // namespace command_kit
