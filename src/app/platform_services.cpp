/*
 * Builds the Linux implementation of each service and stores it in the application's managed state
 * under its interface type. That type is the lookup key: on_setup, for instance, asks for
 * platform::Keychain and never names the concrete class. This has to run before on_setup, which
 * otherwise finds no keychain and leaves the calendar state out.
 */
#include "app/platform_services.hpp"

#include <memory>

#include "platform/linux/desktop_launcher.hpp"
#include "platform/linux/gio_opener.hpp"
#include "platform/linux/gio_trash.hpp"
#include "platform/linux/inotify_file_events.hpp"
#include "platform/linux/isolated_raw_renderer.hpp"
#include "platform/linux/proc_mounted_volumes.hpp"
#include "platform/linux/proc_process_list.hpp"
#include "platform/linux/system_keychain.hpp"
#include "platform/linux/xdg_app_folders.hpp"
#include "platform/linux/xdg_user_folders.hpp"

namespace app {

// The keychain gets a copy of `identifier` and the folders then take the string itself, so those
// two registrations must keep their order. The default helper path is worked out only when no
// helper was given.
void install_platform_services(const lib::AppHandle& app, std::string identifier,
                               std::optional<std::filesystem::path> data_override,
                               std::optional<std::filesystem::path> raw_render_helper) {
  (void)app.manage<platform::Keychain>(std::make_shared<platform::linux::SystemKeychain>(identifier));
  (void)app.manage<platform::AppFolders>(
      std::make_shared<platform::linux::XdgAppFolders>(std::move(identifier), std::move(data_override)));
  (void)app.manage<platform::UserFolders>(std::make_shared<platform::linux::XdgUserFolders>());
  (void)app.manage<platform::Opener>(std::make_shared<platform::linux::GioOpener>());
  (void)app.manage<platform::RawRenderer>(std::make_shared<platform::linux::IsolatedRawRenderer>(
      raw_render_helper ? std::move(*raw_render_helper) : platform::linux::IsolatedRawRenderer::default_helper_path()));
  (void)app.manage<platform::MountedVolumes>(std::make_shared<platform::linux::ProcMountedVolumes>());
  (void)app.manage<platform::Trash>(std::make_shared<platform::linux::GioTrash>());
  (void)app.manage<platform::ProcessList>(std::make_shared<platform::linux::ProcProcessList>());
  (void)app.manage<platform::AppLauncher>(std::make_shared<platform::linux::DesktopLauncher>());
  (void)app.manage<platform::FileEvents>(std::make_shared<platform::linux::InotifyFileEvents>());
}

}  // namespace app
