#pragma once
// The operating-system services of this build, registered with an
// application before it starts: the areas reach them only through their
// interfaces in its managed state.
#include <filesystem>
#include <optional>
#include <string>

#include "lib/app_handle.hpp"

namespace app {

/// Registers the Linux services with `app`: the XDG folders named by
/// `identifier` (the data folder at `data_override` when given), the user's
/// desktop folder, the Secret Service keychain (items of the service
/// `identifier`), the GIO opener, the mounted volumes, the process list,
/// the desktop's application launcher and the RAW renderer, whose helper program is `raw_render_helper` when given and
/// otherwise the one beside the running executable. A service `app` manages
/// already stays.
void install_platform_services(const lib::AppHandle& app, std::string identifier,
                               std::optional<std::filesystem::path> data_override = std::nullopt,
                               std::optional<std::filesystem::path> raw_render_helper = std::nullopt);

}  // namespace app
