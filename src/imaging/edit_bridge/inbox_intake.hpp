#pragma once
// Taking an inbox file in as an edit: opened without following links, its
// size judged from the open descriptor, read once from that descriptor and
// decoded whole before anything is copied or recorded. Whatever is refused
// is remembered until the file changes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/edit_bridge/inbox_edit_check.hpp"
#include "imaging/edit_bridge/inbox_file_memory.hpp"

namespace imaging::edit_bridge::inbox_intake {

struct TakenEdit {
  std::vector<std::uint8_t> bytes;  // the file as read
  inbox_edit::CheckedEdit checked;
};

/// The inbox file at `path` (under `root`) as an edit, or none when it is
/// not taken: refused (see `inbox_file::open_inbox_file` and
/// `inbox_edit::check_edit_bytes`) with a warning naming the file, or
/// refused before and unchanged since, without reading it. Refusals are
/// remembered in `memory`; failures to open or read are returned and are
/// not, so the next attempt tries again.
base::Result<std::optional<TakenEdit>, errors::ImagingError> take_edit(const std::filesystem::path& root,
                                                                       const std::filesystem::path& path,
                                                                       InboxFileMemory& memory);

}  // namespace imaging::edit_bridge::inbox_intake
