#pragma once
// The harness's scripts: several calls and waits run in one process.
//
//   # a comment; blank lines are skipped too
//   scan_directory {"path": "/some/folder"}   a call: COMMAND JSON-ARGS
//   wait                                      until every call so far is answered
//   wait-event cull-progress 3                until 3 such events were seen in all
//
// A call does not wait for its answer; `wait-event NAME` alone waits for one
// event.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace harness {

struct ScriptStep {
  enum class Kind : std::uint8_t { Call, Wait, WaitEvent };
  Kind kind = Kind::Call;
  /// 1-based, for messages.
  std::size_t line = 0;
  /// Call: the command name, compared byte for byte by the dispatcher.
  std::string command;
  /// Call: its arguments as the script wrote them, known to be one JSON value.
  std::string args_json;
  /// WaitEvent: one of the interface's event names, and the total to reach.
  std::string event;
  std::uint64_t count = 1;
};

/// The step of one line (numbered `number`), none for a blank or comment
/// line, or the line's message ("line N: ...").
base::Result<std::optional<ScriptStep>, std::string> parse_script_line(std::string_view text, std::size_t number);

/// The steps of `text`, or the first bad line's message ("line N: ...").
/// Event names are checked against the interface's ten, so that a misspelt
/// name fails here rather than as a time-out.
base::Result<std::vector<ScriptStep>, std::string> parse_script(std::string_view text);

}  // namespace harness
