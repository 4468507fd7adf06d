#pragma once
// What a cull run reports: "cull-progress" after every written bucket and
// "cull-cancelled" when it stops for a cancel request.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "lib/app_handle.hpp"
#include "lib/events.hpp"

namespace imaging::culling {

struct CullProgressEvent {
  std::string engagement_id;
  std::uint64_t completed_buckets = 0;
  std::uint64_t total_buckets = 0;
  std::string current_phase = "writing";
  std::uint64_t kept = 0;
  std::uint64_t rejected = 0;
  std::uint64_t review = 0;
  std::uint64_t reshoot_buckets = 0;
  std::optional<std::string> low_coverage_student_id;  // left out of the JSON when absent

  bool operator==(const CullProgressEvent&) const = default;
};

struct CullCancelledEvent {
  std::string engagement_id;
  std::uint64_t completed_buckets = 0;

  bool operator==(const CullCancelledEvent&) const = default;
};

void to_json(nlohmann::ordered_json& out, const CullProgressEvent& event);
void to_json(nlohmann::ordered_json& out, const CullCancelledEvent& event);

/// Where a run reports. The application emits the two events; the tools
/// print them.
class CullEventSink {
 public:
  virtual ~CullEventSink() = default;
  virtual void progress(const CullProgressEvent& event) = 0;
  virtual void cancelled(const CullCancelledEvent& event) = 0;
};

/// Emits "cull-progress" and "cull-cancelled" to every window of `app`; a
/// failed emit is only logged.
class AppCullEventSink final : public CullEventSink {
 public:
  explicit AppCullEventSink(lib::AppHandle app) : app_(std::move(app)) {}
  void progress(const CullProgressEvent& event) override;
  void cancelled(const CullCancelledEvent& event) override;

 private:
  lib::AppHandle app_;
};

}  // namespace imaging::culling

template <>
struct lib::EventPayload<lib::Event::CullProgress> {
  using type = imaging::culling::CullProgressEvent;
};
template <>
struct lib::EventPayload<lib::Event::CullCancelled> {
  using type = imaging::culling::CullCancelledEvent;
};
