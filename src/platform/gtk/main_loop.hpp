#pragma once
// The one way work from other threads reaches GTK: it is queued on the main
// loop and runs on the main thread.
#include <functional>

namespace platform::gtk {

/// Runs `job` on the main thread at the loop's next turn; callable from any
/// thread.
void post_to_main(std::function<void()> job);

}  // namespace platform::gtk
