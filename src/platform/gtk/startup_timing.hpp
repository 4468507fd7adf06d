#pragma once
// Start-up milestones for performance work, written as stage timings (target
// "timing") only when LUMENFOLD_TIMING is on.
#include <string_view>

namespace platform::gtk::startup_timing {

/// Takes the reference time; called first thing in the program.
void mark_process_start() noexcept;

/// Records the time since the reference as the stage `stage` of the item
/// "startup". Only the first mark of each stage counts; cheap when timing is
/// off.
void mark(std::string_view stage) noexcept;

}  // namespace platform::gtk::startup_timing
