/*
 * Collects command names with their argument keys, error codes and event names into three JSON
 * arrays and dumps them as one object. `ordered_json` keeps keys in the order they are inserted,
 * so the statements' order decides the output's.
 */
#include "tools/contract.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "errors/command_error.hpp"
#include "lib/events.hpp"

namespace harness {

std::string describe_contract(const lib::CommandTable& table) {
  nlohmann::ordered_json commands = nlohmann::ordered_json::array();
  for (const auto* entry : table.entries()) {
    nlohmann::ordered_json args = nlohmann::ordered_json::array();
    for (const auto key : entry->arg_keys) args.push_back(key);
    commands.push_back({{"name", entry->name}, {"args", std::move(args)}});
  }
  nlohmann::ordered_json codes = nlohmann::ordered_json::array();
  // Casts each index to the enumeration, which relies on its values running from 0 without gaps.
  for (std::size_t i = 0; i < errors::k_command_error_code_count; ++i)
    codes.push_back(errors::code_json_text(static_cast<errors::CommandErrorCode>(i)));
  nlohmann::ordered_json events = nlohmann::ordered_json::array();
  for (const auto name : lib::k_event_names) events.push_back(name);

  nlohmann::ordered_json out;
  out["commands"] = std::move(commands);
  out["errors"] = std::move(codes);
  out["events"] = std::move(events);
  return out.dump();
}

}  // namespace harness
