/*
 * Builds the watcher's timings by laying optional test settings over the struct's defaults. Each
 * setting passes through one range-checked reader, and the first bad one ends the call with an
 * error instead of partly changed timings.
 */
#include "imaging/edit_bridge/inbox_context.hpp"

#include <limits>
#include <string_view>

#include "lib/test_settings.hpp"

namespace imaging::edit_bridge {
namespace {

base::Result<void, std::string> read_positive(const lib::TestSettings& settings, std::string_view key,
                                              std::uint64_t& out) {
  // There are two layers: a failed result is a setting that could not be read, while an empty
  // optional is one not given, which leaves `out` at its default.
  const auto value = settings.get<std::uint64_t>(key);
  if (!value) return base::fail(value.error());
  if (!value.value()) return {};
  const std::uint64_t number = *value.value();
  // The upper limit protects the narrowing to 32 bits in inbox_timings_for, where 4294967296 would
  // become 0.
  if (number == 0 || number > std::numeric_limits<std::uint32_t>::max())
    return base::fail(std::string(key) + ": a whole number from 1 to 4294967295");
  out = number;
  return {};
}

}  // namespace

base::Result<InboxTimings, std::string> inbox_timings_for(const lib::AppHandle& app) {
  InboxTimings timings;
  const auto settings = app.try_state<lib::TestSettings>();
  if (!settings) return timings;
  // These 64-bit locals let one reader serve both durations and counts; they start from the
  // defaults, so a setting not given converts back unchanged.
  std::uint64_t receive = timings.receive_timeout.count();
  std::uint64_t idle = timings.idle_rescan_every;
  std::uint64_t poll = timings.stability_poll.count();
  std::uint64_t polls = timings.stability_max_polls;
  for (const auto& [key, out] : {std::pair<std::string_view, std::uint64_t*>{"edit_bridge.receive_timeout_ms", &receive},
                                 {"edit_bridge.idle_rescan_every", &idle},
                                 {"edit_bridge.stability_poll_ms", &poll},
                                 {"edit_bridge.stability_max_polls", &polls}}) {
    if (auto read = read_positive(*settings, key, *out); !read) return base::fail(std::move(read).error());
  }
  timings.receive_timeout = std::chrono::milliseconds(receive);
  timings.idle_rescan_every = static_cast<std::uint32_t>(idle);
  timings.stability_poll = std::chrono::milliseconds(poll);
  timings.stability_max_polls = static_cast<std::uint32_t>(polls);
  return timings;
}

}  // namespace imaging::edit_bridge
