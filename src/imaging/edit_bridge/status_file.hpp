#pragma once
// The editor plug-in's status file, {inbox root}/{engagementId}/.lumenfold-status.json:
// the complete list of export stems the photographer rejected in the
// editor. Applying it sets the editor-rejected flag of the photos it lists
// and clears it on the others, then reports the count as
// "bridge-status-event". The file is only ever read.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/edit_bridge/inbox_context.hpp"
#include "imaging/edit_bridge/inbox_event.hpp"

namespace imaging::edit_bridge::status_file {

/// Far above any list of stems an engagement can have; a larger file is
/// refused before it is read.
inline constexpr std::size_t k_max_status_file_bytes = 16 * 1024 * 1024;

struct StatusFilePayload {
  std::uint32_t version = 0;
  std::vector<std::string> rejected_stems;
};

/// One JSON object with "version" (an unsigned 32-bit integer) and
/// "rejectedStems" (an array of texts), both required; other keys are
/// ignored; a key given twice anywhere is refused. The error says why.
base::Result<StatusFilePayload, std::string> parse_status_file(std::string_view text);

/// Applies the status file at `path` to the engagement's photos and sends
/// the event through `sink`. A file that cannot be read and manifest errors
/// are returned; a file that does not parse or names another version is
/// logged and changes nothing; a missing manifest changes nothing.
base::Result<void, errors::ImagingError> handle_status_file(const InboxWatchCtx& ctx, StatusEventSink& sink,
                                                            std::string_view engagement_id,
                                                            const std::filesystem::path& path);

}  // namespace imaging::edit_bridge::status_file
