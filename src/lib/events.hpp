#pragma once
// The ten named events of the interface and the one way they are emitted:
// `emit` never fails its caller; a failed emission is a warning in the log.
// Each event carries one payload type, named by the area that owns it:
//
//   template <>
//   struct lib::EventPayload<lib::Event::IngestProgress> {
//     using type = imaging::ingest::IngestProgress;  // with a to_json beside it
//   };
//
// after which `lib::emit<lib::Event::IngestProgress>(app, progress)` compiles
// for that type only, and an event whose payload type is not declared cannot
// be emitted at all. Long-running work reports through an `EventSink`, so the
// same code runs in the application (events to the windows) and in the tools.
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "lib/app_handle.hpp"

namespace lib {

enum class Event : std::uint8_t {
  CullProgress,
  CullCancelled,
  CullFinished,
  IngestProgress,
  ModelDownloadProgress,
  GalleryPublishProgress,
  BridgeSendProgress,
  BridgeInboxEvent,
  BridgeStatusEvent,
  BucketProgress,
};

/// Event names in the order of `Event`; both are fixed.
inline constexpr std::array<std::string_view, 10> k_event_names = {
    "cull-progress",        "cull-cancelled",           "cull-finished",        "ingest-progress",
    "model-download-progress", "gallery-publish-progress", "bridge-send-progress", "bridge-inbox-event",
    "bridge-status-event",  "bucket-progress",
};
static_assert(k_event_names.size() == static_cast<std::size_t>(Event::BucketProgress) + 1, "one name per event");

/// The event's name; empty for a value outside the enumeration.
constexpr std::string_view event_name(Event event) {
  const auto index = static_cast<std::size_t>(event);
  return index < k_event_names.size() ? k_event_names[index] : std::string_view();
}

/// The payload type of event E, declared by the area that owns the payload as
/// a specialisation with a member `type`. Undefined otherwise.
template <Event E>
struct EventPayload;

template <Event E>
using EventPayloadType = typename EventPayload<E>::type;

namespace detail {
using PayloadWriter = std::function<void(nlohmann::ordered_json&)>;
/// Writes the payload and delivers it under the event's name; every failure
/// becomes one warning.
void emit_written(const AppHandle& app, Event event, const PayloadWriter& write) noexcept;
}  // namespace detail

/// Emits event E with `payload`, written as JSON by its own writer
/// (`to_json`), to every target of `app`. `payload` must be E's payload type
/// itself. Any failure (a payload that cannot be written, a writer or
/// emitter that throws, a delivery error) is logged as a warning with the
/// target "ipc::emit" and goes no further. Callable from any thread; the
/// caller's translation unit includes the full JSON header.
template <Event E, class P>
  requires std::same_as<P, EventPayloadType<E>>
void emit(const AppHandle& app, const P& payload) noexcept {
  detail::emit_written(app, E, [&payload](auto& out) { out = payload; });
}

/// Where a producer reports events E.
template <Event E>
class EventSink {
 public:
  virtual ~EventSink() = default;
  /// Reports one event; never fails, never blocks on the interface.
  virtual void emit_event(const EventPayloadType<E>& payload) = 0;
};

/// The application's sink for events E: forwards each to `emit`.
template <Event E>
class AppEventSink final : public EventSink<E> {
 public:
  explicit AppEventSink(AppHandle app) : app_(std::move(app)) {}
  void emit_event(const EventPayloadType<E>& payload) override { emit<E>(app_, payload); }

 private:
  AppHandle app_;
};

}  // namespace lib
