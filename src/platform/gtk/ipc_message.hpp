#pragma once
// The messages between the page's glue script and the shell: a call from the
// page, and the one answer it receives.
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "lib/command_call.hpp"

namespace platform::gtk {

struct IpcRequest {
  std::string command;
  std::shared_ptr<const nlohmann::ordered_json> args;  // never null
};

/// Reads one call: a JSON object with the text "token" (which must equal
/// `token`), the text "cmd" and any "args". A message from a frame that does
/// not know the token is refused, and so is one too large or too deeply
/// nested to parse safely (see `lib::parse_call_json`).
base::Result<IpcRequest, std::string> parse_ipc_message(std::string_view text, std::string_view token);

/// The answer as the glue reads it: {"ok":true,"value":...} or
/// {"ok":false,"error":...}.
std::string answer_envelope(const lib::Answer& answer);

/// The glue script the shell adds to the top frame of every page, bound to
/// this run's `token`.
std::string glue_script(std::string_view token);

/// A fresh token of 64 hexadecimal digits from the system's random source.
std::string new_ipc_token();

/// The script that hands one event to the page's listeners.
std::string event_script(std::string_view name, std::string_view payload_json);

}  // namespace platform::gtk
