/*
 * Writes events and answers as JSON lines and counts them under one mutex, so a waiting script
 * sees a count only after its line has been written. Each arrival wakes the waiters through one
 * condition variable, and each waiter checks its own total. The totals only grow, so waiting for
 * something that has already happened returns at once.
 */
#include "base/json_string.hpp"
#include "tools/transcript.hpp"

#include <utility>

namespace harness {

Transcript::Transcript(std::function<void(std::string_view)> write_line, AnswerForm form)
    : write_line_(std::move(write_line)), form_(form) {}

base::Result<void, std::string> Transcript::deliver(std::string_view name, std::string_view payload_json) {
  // Only the name is quoted and escaped here. The payload is inserted as it stands and must
  // already be valid JSON.
  const std::string line = "{\"event\":" + base::json_string(name) + ",\"payload\":" + std::string(payload_json) + "}";
  std::lock_guard lock(mutex_);
  // The writer runs with the mutex held, so it must not call back into this object.
  write_line_(line);
  const auto it = events_.find(name);
  if (it == events_.end())
    events_.emplace(std::string(name), 1);
  else
    ++it->second;
  // Waiters have different conditions, so waking just one could pick one that is not yet
  // satisfied.
  changed_.notify_all();
  return {};
}

void Transcript::answered(std::size_t index, std::string_view command, const lib::Answer& answer) {
  const bool resolved = answer.kind == lib::AnswerKind::Resolved;
  const std::string line = form_ == AnswerForm::Bare
                               ? answer.json
                               : "{\"call\":" + std::to_string(index) + ",\"command\":" + base::json_string(command) +
                                     (resolved ? ",\"result\":" : ",\"error\":") + answer.json + "}";
  std::lock_guard lock(mutex_);
  write_line_(line);
  ++answers_;
  rejected_ = rejected_ || !resolved;
  changed_.notify_all();
}

bool Transcript::wait_answers(std::size_t count, Deadline deadline) {
  std::unique_lock lock(mutex_);
  return changed_.wait_until(lock, deadline, [&] { return answers_ >= count; });
}

bool Transcript::wait_events(const std::string& name, std::uint64_t count, Deadline deadline) {
  std::unique_lock lock(mutex_);
  return changed_.wait_until(lock, deadline, [&] {
    const auto it = events_.find(name);
    return it != events_.end() && it->second >= count;
  });
}

std::size_t Transcript::answers() const {
  std::lock_guard lock(mutex_);
  return answers_;
}

std::uint64_t Transcript::events_seen(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto it = events_.find(name);
  return it == events_.end() ? 0 : it->second;
}

bool Transcript::any_rejected() const {
  std::lock_guard lock(mutex_);
  return rejected_;
}

}  // namespace harness
