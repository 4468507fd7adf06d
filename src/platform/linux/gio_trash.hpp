#pragma once
// The freedesktop Trash through GIO: the file goes to the Trash of its own
// volume (or the home Trash), with the .trashinfo record that restores it.
// Needs no display.
#include "platform/trash.hpp"

namespace platform::linux {

class GioTrash final : public Trash {
 public:
  base::Result<void, std::string> move_to_trash(const std::filesystem::path& path) override;
};

}  // namespace platform::linux
