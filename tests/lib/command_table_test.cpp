/*
 * Checks how a command table lists what was added to it: entries sorted by name, each with the
 * JSON keys its arguments are read from. The descriptors after each body stand in the order of the
 * body's parameters.
 */
#include "lib/command_table.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_state.hpp"

namespace {

using lib::CommandResult;
using lib::Json;
namespace param = lib::param;

using Listing = std::vector<std::pair<std::string, std::vector<std::string_view>>>;

Listing listing(const lib::CommandTable& table) {
  Listing out;
  for (const auto* entry : table.entries()) out.emplace_back(entry->name, entry->arg_keys);
  return out;
}

TEST(CommandTable, ListsEntriesInByteOrderWithTheirArgumentKeysInDeclaredOrder) {
  lib::CommandTable table;
  EXPECT_TRUE(table.entries().empty());
  // State and handle parameters sit between arguments: only the JSON keys
  // are listed, required and optional alike.
  table.add_async(
      "zeta",
      [](lib::AppHandle, std::string, lib::AppState&, std::optional<bool>) -> runtime::Task<CommandResult> {
        co_return Json(nullptr);
      },
      param::Handle{}, param::Arg<std::string>{"second"}, param::State<lib::AppState>{"state"},
      param::OptionalArg<bool>{"first"});
  table.add_immediate(
      "alpha", [](lib::AppState&) -> CommandResult { return Json(nullptr); }, param::State<lib::AppState>{"state"});
  // Added last but listed first, because the byte for "B" (0x42) comes before the one for "a"
  // (0x61). Its keys stay "b", "a": names are sorted, keys are not.
  table.add_immediate(
      "Beta", [](std::uint32_t, std::uint32_t) -> CommandResult { return Json(nullptr); },
      param::Arg<std::uint32_t>{"b"}, param::Arg<std::uint32_t>{"a"});

  const Listing expected = {{"Beta", {"b", "a"}}, {"alpha", {}}, {"zeta", {"second", "first"}}};
  EXPECT_EQ(listing(table), expected);
  // A lookup by name gives the same key order as the listing.
  EXPECT_EQ(table.find("zeta")->arg_keys, (std::vector<std::string_view>{"second", "first"}));
}

}  // namespace
