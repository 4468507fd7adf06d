#pragma once
// The application's own copy of an edited image,
// {app data}/edited/{engagementId}/{photoId}.jpg. It is published as a JPEG,
// so a PNG or WebP from the editor is re-encoded; a JPEG is copied byte for
// byte. Beside the copy, "{photoId}.jpg.source-sha256" records the SHA-256
// of the inbox bytes it was made from, so that the same inbox file delivered
// again is recognised even when the copy's own bytes differ from it.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/edit_bridge/inbox_edit_check.hpp"

namespace imaging::edit_bridge::edited_copy {

/// The quality of a re-encoded PNG or WebP.
inline constexpr int k_reencode_quality = 95;

/// "{copy}.source-sha256".
std::filesystem::path source_record_path(const std::filesystem::path& copy);

/// True when `copy` exists and was made from bytes whose SHA-256 is `sha`:
/// by its record when it has one, else by its own hash (a copy made before
/// records were kept is a byte-for-byte JPEG copy). A failure to read
/// counts as different.
bool is_copy_of(const std::filesystem::path& copy, std::string_view sha);

struct PlacedCopy {
  std::string source_sha;  // of the inbox bytes read
  std::string copy_sha;    // of the copy's bytes
};

/// Replaces `copy` with the checked inbox image whose bytes are `source`
/// (SHA-256 `source_sha`), through a temporary sibling renamed into place,
/// then records the source's hash beside it. The old record is removed
/// first, so a failure half-way never leaves a record that vouches for a
/// copy it does not describe. Errors: file I/O for the files, image codec
/// for pixels that do not encode.
base::Result<PlacedCopy, errors::ImagingError> place_edited_copy(std::span<const std::uint8_t> source,
                                                                std::string_view source_sha,
                                                                const inbox_edit::CheckedEdit& checked,
                                                                const std::filesystem::path& copy);

}  // namespace imaging::edit_bridge::edited_copy
