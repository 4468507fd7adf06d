#pragma once
// Bringing an edited image back to its photo: the inbox file is matched to
// the photo exported under its stem, copied into the application's own store
// of edited copies, recorded on the photo (status edited) and given its own
// preview and thumbnail. The interface hears of it through
// "bridge-inbox-event".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/edit_bridge/inbox_context.hpp"
#include "imaging/edit_bridge/inbox_event.hpp"
#include "imaging/edit_bridge/inbox_file_memory.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::edit_bridge::reattach {

struct EngagementFolder {
  std::string engagement_id;
  std::filesystem::path edited_folder;  // {app data}/edited/{engagementId}, created
};

/// The engagement whose folder (the first folder under the inbox root) holds
/// `path`, with its edited folder created; none for a path outside the root,
/// directly in it, under a folder that is not a valid engagement id, or when
/// the edited folder cannot be created.
std::optional<EngagementFolder> resolve_engagement(const InboxWatchCtx& ctx, const std::filesystem::path& path);

/// True when the photo was sent to the editor (its status is not ingested)
/// under `stem`, compared ignoring ASCII letter case.
bool matches_export_stem(const cache::manifest::PhotoRow& row, std::string_view stem);

/// The first candidate whose camera serial equals `serial`; otherwise the one
/// with the earliest capture time text (ties keep the given order); none for
/// no candidates.
std::optional<cache::manifest::PhotoRow> disambiguate_by_serial(std::vector<cache::manifest::PhotoRow> candidates,
                                                                const std::optional<std::string>& serial);

/// Sends a "processing" event for the inbox file at `path`.
void emit_inbox_processing(InboxEventSink& sink, std::string_view engagement_id, const std::filesystem::path& path,
                           std::string_view photo_id);

/// Renders the edited copy's derivatives into the variant folders and
/// records their paths on the photo. `copy_sha` is the copy's SHA-256 when
/// known; otherwise the copy is hashed.
base::Result<void, errors::ImagingError> apply_edited_variants(const cache::manifest::Manifest& manifest,
                                                               std::string_view photo_id,
                                                               const std::filesystem::path& copy,
                                                               std::optional<std::string> copy_sha,
                                                               const InboxWatchCtx& ctx);

/// Reattaches one settled inbox file of the engagement. A missing manifest,
/// a file without a stem or a stem that matches no exported photo ends
/// quietly (the last with an "unmatched" event); the same file again is a
/// no-op. A file that is not a whole image read safely (see
/// `inbox_intake::take_edit`) leaves the photo as it was, with a warning
/// naming it, and is remembered in `memory` until it changes. Errors of
/// reading, the copy and the manifest are returned; rendering failures are
/// only logged.
base::Result<void, errors::ImagingError> handle_inbox_jpeg(const InboxWatchCtx& ctx, InboxEventSink& sink,
                                                           std::string_view engagement_id,
                                                           const std::filesystem::path& edited_folder,
                                                           const std::filesystem::path& path, InboxFileMemory& memory);

}  // namespace imaging::edit_bridge::reattach
