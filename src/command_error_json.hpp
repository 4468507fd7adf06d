#pragma once
#include <nlohmann/json_fwd.hpp>

#include "command_error.hpp"

namespace command_error {

/// The JSON object a failed command rejects with.
nlohmann::json to_json_value(const CommandError& error);

}  // namespace command_error
