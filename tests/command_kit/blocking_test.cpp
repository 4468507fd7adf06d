/*
 * Waits on the result of run_blocking_command and shows that a returned value comes through as it
 * is, while an exception thrown by the work becomes an Internal error result.
 */
#include "command_kit/blocking.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using command_kit::CommandResult;
using command_kit::run_blocking_command;
using errors::CommandErrorCode;

TEST(RunBlockingCommand, GivesTheWorksResultOrTheInternalErrorOfAFailedTask) {
  auto value = run_blocking_command([]() -> CommandResult<std::string> { return std::string("done"); });
  EXPECT_EQ(*value.get(), "done");

  auto thrown = run_blocking_command([]() -> CommandResult<int> { throw std::runtime_error("disk on fire"); });
  // The exception does not escape get(); its text follows a fixed prefix in the message.
  const auto failed = thrown.get();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, CommandErrorCode::Internal);
  EXPECT_EQ(failed.error().message, "blocking task failed: disk on fire");
}

}  // namespace
