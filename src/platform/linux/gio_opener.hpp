#pragma once
// Opening through GIO: the desktop's default application for the item's
// content type, as the file manager would launch it.
#include "platform/opener.hpp"

namespace platform::linux {

class GioOpener final : public Opener {
 public:
  base::Result<void, std::string> open_path(const std::filesystem::path& path) override;
  base::Result<void, std::string> open_url(std::string_view url) override;
};

}  // namespace platform::linux
