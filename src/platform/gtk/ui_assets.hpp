#pragma once
// The web interface compiled into the program. Defined by a source file that
// the build generates from the interface's output; only the program links it.
#include "platform/gtk/asset_set.hpp"

namespace platform::gtk {

const AssetSet& ui_assets();

}  // namespace platform::gtk
