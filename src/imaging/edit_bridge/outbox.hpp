#pragma once
// The outbox export: an engagement's kept photos, each with an XMP sidecar
// carrying its rating, go into {outbox root}/{engagementId}/ for the editor
// plug-in to import; each photo sent is marked exported_for_editor under the
// file stem it was sent with, by which the inbox finds it again.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/edit_bridge/send_progress_event.hpp"
#include "lib/command_table.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::edit_bridge::outbox {

/// "{stem}.{extension}" when the staging file has a non-empty UTF-8
/// extension (kept as it is), the stem alone otherwise; without a stem the
/// staging file's own name ("" when it has none).
std::string export_dest_filename(const std::filesystem::path& staging_path, const std::optional<std::string>& stem);

/// Exports the engagement's kept photos whose status is `wanted`, in capture
/// order, and returns how many were marked exported. Every stem is checked
/// before anything is written. Per photo: the sidecar is rendered from the
/// one beside its file (and, for a copied import, rewritten there), the
/// photo is copied unless its outbox name exists, and the outbox sidecar is
/// replaced. A photo whose sidecar, copy or status update fails is logged
/// and not counted; the photographer's own files (reference imports) are
/// only read.
base::Result<std::uint64_t, errors::ImagingError> send_session_work(
    SendProgressSink& progress, const cache::manifest::Manifest& manifest, std::string_view engagement_id,
    const std::filesystem::path& outbox_root, const std::map<std::string, std::string>& export_names,
    cache::manifest::PhotoStatus wanted);

/// Adds `edit_bridge_send_session` and `edit_bridge_resend_session`.
void register_outbox_commands(lib::CommandTable& table);

}  // namespace imaging::edit_bridge::outbox
