#pragma once
// Opening through GIO: the desktop's default application for the item's
// content type, as the file manager would launch it; showing an item through
// the file manager's D-Bus interface.
#include "platform/opener.hpp"

namespace platform::linux {

class GioOpener final : public Opener {
 public:
  base::Result<void, std::string> open_path(const std::filesystem::path& path) override;
  base::Result<void, std::string> open_url(std::string_view url) override;
  /// Asks the session's file manager (org.freedesktop.FileManager1
  /// ShowItems) to select the item; without one that answers, opens the
  /// parent folder.
  base::Result<void, std::string> reveal_item(const std::filesystem::path& path) override;
};

}  // namespace platform::linux
