#pragma once
// What the harness prints on standard output: every event and every answer as
// one JSON line each, written whole even when they arrive from several
// threads at once, and counted so that a script can wait for them.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "lib/app_handle.hpp"
#include "lib/command_call.hpp"

namespace harness {

using Deadline = std::chrono::steady_clock::time_point;

/// How an answer is printed: tagged with its call for scripts, or the bare
/// answer for a single call.
enum class AnswerForm : std::uint8_t { Tagged, Bare };

class Transcript final : public lib::EventEmitter {
 public:
  /// `write_line` receives each line without its line feed, one at a time.
  explicit Transcript(std::function<void(std::string_view)> write_line, AnswerForm form = AnswerForm::Tagged);

  /// Prints {"event":name,"payload":...} and counts the event.
  base::Result<void, std::string> deliver(std::string_view name, std::string_view payload_json) override;

  /// Prints {"call":index,"command":name,"result":...} (or "error" for a
  /// rejection), or only the answer's JSON in the bare form, and counts it.
  void answered(std::size_t index, std::string_view command, const lib::Answer& answer);

  /// True once `count` answers have been printed, false at `deadline`.
  bool wait_answers(std::size_t count, Deadline deadline);
  /// True once `count` events named `name` have been printed in all, false at
  /// `deadline`.
  bool wait_events(const std::string& name, std::uint64_t count, Deadline deadline);

  /// The answers printed so far, and the events named `name`.
  std::size_t answers() const;
  std::uint64_t events_seen(const std::string& name) const;
  /// True when any answer so far was a rejection.
  bool any_rejected() const;

 private:
  std::function<void(std::string_view)> write_line_;
  AnswerForm form_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t answers_ = 0;
  bool rejected_ = false;
  std::map<std::string, std::uint64_t, std::less<>> events_;
};

}  // namespace harness
