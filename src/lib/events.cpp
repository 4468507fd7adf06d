#include "lib/events.hpp"

#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "logging/log.hpp"

namespace lib {

std::optional<std::string_view> event_name(std::uint8_t index) {
  if (index >= k_event_names.size()) return std::nullopt;
  return k_event_names[index];
}

namespace detail {

void emit_written(const lib::AppHandle& app, std::uint8_t index, const PayloadWriter& write) {
  const auto name = event_name(index);
  if (!name) {
    LF_WARN("ipc::emit", "failed to emit event " + std::to_string(index) + ": no event has that index");
    return;
  }
  nlohmann::ordered_json payload;
  try {
    write(payload);
  } catch (const std::exception& e) {
    LF_WARN("ipc::emit", "failed to emit " + std::string(*name) + ": " + e.what());
    return;
  }
  const auto emitted = app.emit(*name, payload);
  if (!emitted) LF_WARN("ipc::emit", "failed to emit " + std::string(*name) + ": " + emitted.error());
}

}  // namespace detail

}  // namespace lib
