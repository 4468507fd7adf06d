#pragma once
// XMP sidecars for the editor: sets or removes xmp:Rating and xmp:Label and
// keeps every other property an existing sidecar holds, whatever its schema
// (the editor's develop settings among them).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "errors/xmp_error.hpp"

namespace imaging::edit_bridge::xmp_sidecar {

/// What to apply: a present field sets its property, an absent one removes
/// it. Ratings are -1 (rejected) or 1 to 5.
struct XmpSidecarFields {
  std::optional<std::int32_t> rating;
  std::optional<std::string> label;
};

/// `photo` with its extension replaced by "xmp" (added when it has none).
std::filesystem::path sidecar_path(const std::filesystem::path& photo);

/// The sidecar text after applying `fields` to the sidecar at `existing`
/// (or to an empty packet when its metadata cannot be read): RDF/XML in
/// x:xmpmeta on one line, no packet wrapper, no trailing white space. Reads
/// `existing` only.
base::Result<std::string, errors::XmpError> render_xmp_sidecar(const std::filesystem::path& existing,
                                                                const XmpSidecarFields& fields);

/// Writes `text` to `target` through a temporary sibling renamed over it:
/// a reader, or another name linked to the old file, never sees a partial
/// sidecar.
base::Result<void, errors::XmpError> replace_sidecar(const std::filesystem::path& target, std::string_view text);

/// Renders the sidecar of `photo` from itself and replaces it. The photo is
/// never opened; it need not exist.
base::Result<void, errors::XmpError> write_xmp_sidecar(const std::filesystem::path& photo,
                                                       const XmpSidecarFields& fields);

}  // namespace imaging::edit_bridge::xmp_sidecar
