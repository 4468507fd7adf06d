#pragma once
#include <nlohmann/json_fwd.hpp>

#include "errors/command_error.hpp"

namespace errors {

/// The JSON object a failed command rejects with.
nlohmann::json to_json_value(const CommandError& error);

}  // namespace errors
