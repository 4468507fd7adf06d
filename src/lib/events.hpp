#pragma once
// The ten named events of the interface and the one way they are emitted:
// `emit_or_warn` never fails its caller; a failed emission is a warning in the
// log. Long-running work reports through an `EventSink`, so the same code runs
// in the application (events to the windows) and in the tools.
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "lib/app_handle.hpp"

namespace lib {

inline constexpr std::uint8_t k_cull_progress = 0;
inline constexpr std::uint8_t k_cull_cancelled = 1;
inline constexpr std::uint8_t k_cull_finished = 2;
inline constexpr std::uint8_t k_ingest_progress = 3;
inline constexpr std::uint8_t k_model_download_progress = 4;
inline constexpr std::uint8_t k_gallery_publish_progress = 5;
inline constexpr std::uint8_t k_bridge_send_progress = 6;
inline constexpr std::uint8_t k_bridge_inbox_event = 7;
inline constexpr std::uint8_t k_bridge_status_event = 8;
inline constexpr std::uint8_t k_bucket_progress = 9;

/// Event names by index; both are fixed.
inline constexpr std::array<std::string_view, 10> k_event_names = {
    "cull-progress",        "cull-cancelled",           "cull-finished",        "ingest-progress",
    "model-download-progress", "gallery-publish-progress", "bridge-send-progress", "bridge-inbox-event",
    "bridge-status-event",  "bucket-progress",
};

/// The name of event `index`, or nothing past the table.
std::optional<std::string_view> event_name(std::uint8_t index);

/// Where a producer reports events of payload type E.
template <class E>
class EventSink {
 public:
  virtual ~EventSink() = default;
  /// Reports one event; never fails, never blocks on the interface.
  virtual void emit_event(const E& payload) = 0;
};

namespace detail {
using PayloadWriter = std::function<void(nlohmann::ordered_json&)>;
void emit_written(const lib::AppHandle& app, std::uint8_t index, const PayloadWriter& write);
}  // namespace detail

/// Emits event `index` with `payload`, written as JSON by its own writer
/// (`to_json`), to every target of `app`. A failure (a refused name, a payload
/// that cannot be written, a delivery error) is logged as a warning with the
/// target "ipc::emit" and goes no further. Callable from any thread; the
/// caller's translation unit includes the full JSON header.
template <class E>
void emit_or_warn(const lib::AppHandle& app, std::uint8_t index, const E& payload) {
  detail::emit_written(app, index, [&payload](auto& out) { out = payload; });
}

/// The application's sink for payload type E: forwards every event to
/// `emit_or_warn` under one fixed index.
template <class E>
class AppEventSink final : public EventSink<E> {
 public:
  AppEventSink(lib::AppHandle app, std::uint8_t index) : app_(std::move(app)), index_(index) {}
  void emit_event(const E& payload) override { emit_or_warn(app_, index_, payload); }

 private:
  lib::AppHandle app_;
  std::uint8_t index_;
};

}  // namespace lib
