#pragma once
// Placing a file in the editor's outbox without ever sharing its bytes with
// the original: the editor may write into what it imports, and a hard link
// would let it alter the photographer's original or a content-addressed
// staging file. The copy is a reflink where the file system clones, else a
// plain copy, always into a temporary sibling that only then takes the
// destination's name, so a partial copy never looks complete.
#include <filesystem>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"

namespace imaging::edit_bridge {

/// Does nothing when the destination exists (symbolic links followed);
/// otherwise copies `source` (content and permission bits) to a new file
/// named `destination`. A destination that appears meanwhile is kept.
/// Failures are file I/O errors; no temporary file is left.
base::Result<void, errors::ImagingError> copy_or_reflink(const std::filesystem::path& source,
                                                         const std::filesystem::path& destination);

}  // namespace imaging::edit_bridge
