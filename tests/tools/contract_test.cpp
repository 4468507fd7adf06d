/*
 * Builds a small command table, describes it and parses the text back, then checks each of the
 * three parts. Commands are compared as exact text, while codes and events are held against the
 * core's own count and name list, with a few spellings written out.
 */
#include "tools/contract.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "errors/command_error.hpp"
#include "lib/events.hpp"

namespace {

using lib::CommandResult;
using lib::Json;
namespace param = lib::param;

TEST(DescribeContract, StatesCommandsErrorCodesAndEvents) {
  lib::CommandTable table;
  // The handlers are never run; only the names and argument keys matter. `stop` is added before
  // `rename` so that the expected name order differs from the order of adding.
  table.add_immediate(
      "stop", [](lib::AppHandle) -> CommandResult { return Json(nullptr); }, param::Handle{});
  table.add_async(
      "rename", [](std::string, std::optional<std::string>) -> runtime::Task<CommandResult> { co_return Json(1); },
      param::Arg<std::string>{"photoId"}, param::OptionalArg<std::string>{"newName"});

  // Parsed as `ordered_json`, because the default type sorts keys and would put `args` before
  // `name` in the dump below.
  const auto contract = nlohmann::ordered_json::parse(harness::describe_contract(table));
  EXPECT_EQ(contract.size(), 3u);
  EXPECT_EQ(contract["commands"].dump(),
            R"([{"name":"rename","args":["photoId","newName"]},{"name":"stop","args":[]}])");

  const auto& codes = contract["errors"];
  ASSERT_EQ(codes.size(), errors::k_command_error_code_count);
  EXPECT_EQ(codes.front(), "manifest_corrupt");
  EXPECT_EQ(codes[static_cast<std::size_t>(errors::CommandErrorCode::PathNotAllowed)], "path_not_allowed");
  EXPECT_EQ(codes.back(), "internal");

  ASSERT_EQ(contract["events"].size(), lib::k_event_names.size());
  for (std::size_t i = 0; i < lib::k_event_names.size(); ++i)
    EXPECT_EQ(contract["events"][i], std::string(lib::k_event_names[i]));
  EXPECT_EQ(contract["events"].front(), "cull-progress");
}

}  // namespace
