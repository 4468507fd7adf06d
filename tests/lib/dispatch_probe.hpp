#pragma once
// Helpers for tests that call commands: an emitter that records events and a
// probe that waits for a call's answer.
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/command_registry.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_call.hpp"
#include "lib/invoke_handler.hpp"

namespace test_support {

class RecordingEmitter : public lib::EventEmitter {
 public:
  base::Result<void, std::string> deliver(std::string_view name, std::string_view payload_json) override {
    std::lock_guard lock(mutex_);
    ++attempts_;
    if (failure_) return base::fail(*failure_);
    events_.emplace_back(std::string(name), std::string(payload_json));
    return {};
  }
  void fail_with(std::string text) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(text);
  }
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  int attempts() const {
    std::lock_guard lock(mutex_);
    return attempts_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
  std::vector<std::pair<std::string, std::string>> events_;
  int attempts_ = 0;
};

/// Captures the one answer of a call.
class AnswerProbe {
 public:
  AnswerProbe() : promise_(std::make_shared<std::promise<lib::Answer>>()), future_(promise_->get_future()) {}

  lib::Resolver resolver() const {
    return lib::Resolver([promise = promise_](lib::Answer answer) { promise->set_value(std::move(answer)); });
  }
  bool answered() const { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  /// The answer, or a rejection saying that none came within 10 seconds.
  lib::Answer wait() {
    if (future_.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
      return {lib::AnswerKind::Rejected, "\"<no answer within 10 s>\""};
    return future_.get();
  }

 private:
  std::shared_ptr<std::promise<lib::Answer>> promise_;
  std::future<lib::Answer> future_;
};

/// Calls `name` with `args` (JSON text) through the shell's path and waits.
inline lib::Answer call_command(const lib::AppHandle& app, const std::string& name, const std::string& args,
                                const lib::CommandTable& table = app::command_table()) {
  AnswerProbe probe;
  lib::dispatch_call(app, lib::make_call(name, nlohmann::ordered_json::parse(args), probe.resolver()), table);
  return probe.wait();
}

/// "resolved <json>" or "rejected <json>", for one-line comparisons.
inline std::string describe(const lib::Answer& answer) {
  return (answer.kind == lib::AnswerKind::Resolved ? "resolved " : "rejected ") + answer.json;
}

}  // namespace test_support
