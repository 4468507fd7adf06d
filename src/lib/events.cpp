#include "lib/events.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "logging/log.hpp"
#include "runtime/blocking_pool.hpp"

namespace lib {
namespace {

constexpr std::string_view k_target = "ipc::emit";

// Even the warning must not fail the emitter's caller.
void warn(std::string_view what, std::string_view why) noexcept {
  try {
    LF_WARN(k_target, "failed to emit " + std::string(what) + ": " + std::string(why));
  } catch (...) {
  }
}

}  // namespace

namespace detail {

void emit_written(const AppHandle& app, Event event, const PayloadWriter& write) noexcept {
  const auto name = event_name(event);
  if (name.empty()) {
    warn("event " + std::to_string(static_cast<unsigned>(event)), "no event has that number");
    return;
  }
  // A writer or an emitter that throws has a bug, but the producer reporting
  // progress must not be the one to pay for it, whatever was thrown.
  try {
    nlohmann::ordered_json payload;
    write(payload);
    const auto emitted = app.emit(name, payload);
    if (!emitted) warn(name, emitted.error());
  } catch (...) {
    warn(name, runtime::describe_current_exception());
  }
}

}  // namespace detail

}  // namespace lib
