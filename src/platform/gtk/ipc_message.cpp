/*
 * Carries calls and events between the page and the shell as JSON text and script source. The glue
 * script keeps the token in a closure and attaches it to each call it posts, and parse_ipc_message
 * compares it with the token it is given, so both must get the same one. answer_envelope wraps the
 * result so that the glue resolves or rejects the caller's promise. Events go the other way:
 * event_script calls deliver, which runs the handlers registered through listen.
 */
#include "platform/gtk/ipc_message.hpp"

#include <nlohmann/json.hpp>
#include <random>

#include "base/json_string.hpp"
#include "lib/call_json.hpp"

namespace platform::gtk {

base::Result<IpcRequest, std::string> parse_ipc_message(std::string_view text, std::string_view token) {
  auto parsed = lib::parse_call_json(text);
  if (!parsed) return base::fail(std::move(parsed).error());
  const auto& json = parsed.value();
  if (!json.is_object()) return base::fail(std::string("the message is not a JSON object"));
  // Checked before "cmd", so a sender without the token gets this same refusal whatever else it
  // sent. The is_string test must come before get_ref, which throws on another type.
  const auto sent_token = json.find("token");
  if (sent_token == json.end() || !sent_token->is_string() || sent_token->get_ref<const std::string&>() != token)
    return base::fail(std::string("the message does not come from the application's page"));
  const auto command = json.find("cmd");
  if (command == json.end() || !command->is_string())
    return base::fail(std::string("the message names no command"));
  const auto args = json.find("args");
  // Missing and null "args" both become an empty object; the glue sends null when the page passes
  // none. The value is copied because json refers into parsed, which ends with this function.
  auto shared = std::make_shared<const nlohmann::ordered_json>(args == json.end() || args->is_null()
                                                                  ? nlohmann::ordered_json::object()
                                                                  : *args);
  return IpcRequest{command->get<std::string>(), std::move(shared)};
}

// answer.json is pasted in unparsed, so it must be one complete JSON value: 7 gives
// {"ok":true,"value":7}, while empty text would make the glue's JSON.parse throw.
std::string answer_envelope(const lib::Answer& answer) {
  return answer.kind == lib::AnswerKind::Resolved ? "{\"ok\":true,\"value\":" + answer.json + "}"
                                                  : "{\"ok\":false,\"error\":" + answer.json + "}";
}

std::string new_ipc_token() {
  std::random_device source;  // the kernel's random source on Linux
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string token;
  // Eight 32-bit words of four bytes, two digits a byte, give 64 digits. The lowest byte comes
  // first: 0x12345678 yields "78563412".
  for (int i = 0; i < 8; ++i) {
    auto word = source();
    for (int j = 0; j < 4; ++j, word >>= 8) {
      token += k_hex[(word >> 4) & 0xF];
      token += k_hex[word & 0xF];
    }
  }
  return token;
}

// The name is quoted here, but payload_json becomes script source as it stands and must already be
// JSON. The && makes the script do nothing where the glue is not installed.
std::string event_script(std::string_view name, std::string_view payload_json) {
  return "window.__LUMENFOLD_IPC__&&window.__LUMENFOLD_IPC__.deliver(" + base::json_string(name) + "," +
         std::string(payload_json) + ");";
}

std::string glue_script(std::string_view token) {
  // Runs before any script of the page, in the top frame only: frames from
  // other origins never learn the token, so their messages are refused.
  static constexpr std::string_view k_body = R"JS(
  if (window.__LUMENFOLD_IPC__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.lumenfold;
  if (!channel) return;
  const listeners = new Map();
  let nextListener = 1;
  const invoke = (cmd, args) =>
    channel.postMessage(JSON.stringify({ token, cmd, args: args === undefined ? null : args })).then((text) => {
      const answer = JSON.parse(text);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  const listen = (event, handler) =>
    invoke("shell:event|listen", { event }).then(() => {
      const id = nextListener++;
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, handler);
      return () => {
        const forEvent = listeners.get(event);
        if (forEvent) forEvent.delete(id);
      };
    });
  const deliver = (event, payload) => {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    for (const handler of Array.from(forEvent.values())) {
      try {
        handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  };
  const convertFileSrc = (path) => "asset://localhost/" + encodeURIComponent(path);
  Object.defineProperty(window, "__LUMENFOLD_IPC__", {
    value: Object.freeze({ invoke, listen, deliver, convertFileSrc }),
    writable: false,
    configurable: false,
  });
)JS";
  // The enclosing function keeps the token out of the page's global scope.
  return "(() => {\n  const token = " + base::json_string(token) + ";" + std::string(k_body) + "})();\n";
}

}  // namespace platform::gtk
