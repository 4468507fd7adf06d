/*
 * Maps event kinds to string literals, so a returned view stays valid for the whole run.
 */
#include "platform/file_events.hpp"

namespace platform {

std::string_view file_event_kind_name(FileEventKind kind) {
  switch (kind) {
    case FileEventKind::Any: return "Any";
    case FileEventKind::Access: return "Access";
    case FileEventKind::Create: return "Create";
    case FileEventKind::Modify: return "Modify";
    case FileEventKind::Remove: return "Remove";
    case FileEventKind::Rescan: return "Rescan";
    case FileEventKind::Other: return "Other";
  }
  // Reached only when a cast produced a value outside the enumerators.
  return "Other";
}

}  // namespace platform
