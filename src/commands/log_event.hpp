#pragma once
// `log_event`: one line of the interface's own diagnostics in the
// application log, beside the core's lines.
#include <cstdint>
#include <string>

#include "lib/app_handle.hpp"
#include "lib/command_table.hpp"
#include "runtime/task.hpp"

namespace commands::log_event {

enum class LogEventLevel : std::uint8_t { Debug, Info, Warn, Error };

struct LogEventArgs {
  LogEventLevel level = LogEventLevel::Info;
  std::string tag;      // the record's target
  std::string message;
  std::string meta_json = "null";  // compact, object keys sorted
};

/// Writes the record "{message} {meta}" at the level under the tag, unless
/// the facility drops that level. Never fails.
void emit_log_event(const LogEventArgs& args);

runtime::Task<lib::CommandResult> log_event(lib::AppHandle app, LogEventArgs args);

}  // namespace commands::log_event

namespace lib {
/// {"level", "tag", "message", "meta"?} (other members ignored), or the same
/// as an array of three or four elements; the level one of "debug", "info",
/// "warn", "error".
template <>
struct ArgReader<commands::log_event::LogEventArgs> {
  static base::Result<commands::log_event::LogEventArgs, std::string> read(const Json& value);
};
}  // namespace lib
