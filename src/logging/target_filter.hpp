#pragma once
// Which record targets reach the outputs at all.
#include <string_view>

namespace logging {

/// False for records of the windowing library (GTK) and of the web view
/// (WebKitGTK): targets whose first three characters are "gtk" or "web" in any
/// letter case. A target shorter than three characters always passes.
bool target_passes(std::string_view target) noexcept;

}  // namespace logging
