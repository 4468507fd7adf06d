/*
 * Turns a failed background task into an Internal command error that carries the failure's own
 * message.
 */
#include "commands/blocking.hpp"

namespace commands::blocking {

command_error::CommandError blocking_task_failed(const runtime::TaskFailure& failure) {
  return command_error::CommandError(command_error::CommandErrorCode::Internal,
                                     "blocking task failed: " + failure.message);
}

}  // namespace commands::blocking
