#pragma once
// Whether an installed model file may be used: its digest sidecar, written
// only by a verified install, must match the file.
#include <filesystem>
#include <string_view>

namespace imaging::model_install {

/// `path` with ".sha256" appended to its text.
std::filesystem::path sidecar_path_for(const std::filesystem::path& path);

/// True when `a` and `b` are equally long and equal ignoring ASCII case.
bool digests_equal(std::string_view a, std::string_view b);

/// True when the file's SHA-256 equals `expected_hex` (ASCII case ignored);
/// false when it differs or the file cannot be read.
bool model_matches_expected_hash(const std::filesystem::path& file, std::string_view expected_hex);

/// Re-hashes the installed model against its sidecar. A model without a
/// sidecar, or one that no longer matches it, is deleted (with the sidecar on
/// a mismatch) so it is installed again; a sidecar or model that cannot be
/// read leaves everything on disk. Logs its reason (target
/// "imaging::model_install") whenever it answers false; never fails.
bool verify_installed_model(const std::filesystem::path& models_dir, std::string_view local_filename);

}  // namespace imaging::model_install
