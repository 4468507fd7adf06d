#pragma once
// Guards on values that arrive from the web interface: paths must resolve
// inside an allowed root, download and upload URLs must name the public S3
// service, export stems must be one safe file-name component.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "lib/app_handle.hpp"
#include "lib/picked_roots.hpp"

namespace commands::ipc_path {

/// The web view's asset-protocol scope: the files the embedded interface may
/// load by path. Implemented by the shell; failures come back as its text.
class AssetScope {
 public:
  virtual ~AssetScope() = default;
  /// Allows `dir` and everything below it.
  virtual base::Result<void, std::string> allow_directory_tree(const std::filesystem::path& dir) = 0;
  /// Allows the one file `file`.
  virtual base::Result<void, std::string> allow_file(const std::filesystem::path& file) = 0;
};


/// The canonical form of `path_text` when it lies inside one of `roots`
/// (compared by whole components, roots used as given), else the refusal:
/// "Cannot resolve path" (empty, NUL, missing or unresolvable), "Network and
/// device paths are not allowed" (starts with two slashes or backslashes),
/// "Path must be absolute", or "Path is not under an allowed root"; checked in
/// that order, the first two before the file system is touched.
base::Result<std::filesystem::path, std::string> resolve_under_roots(std::string_view path_text,
                                                                     const std::vector<std::filesystem::path>& roots);

/// The data directory, the cache directory and then the picked roots in their
/// order. `data_dir` and `cache_dir` are what the shell's path resolver names
/// (none when it cannot); each is canonicalised and left out when that fails.
std::vector<std::filesystem::path> allowed_roots(const std::optional<std::filesystem::path>& data_dir,
                                                 const std::optional<std::filesystem::path>& cache_dir,
                                                 const lib::PickedRoots& picked);

/// `resolve_under_roots` over `allowed_roots`; a refusal is a `CommandError`
/// with code `PathNotAllowed` and the refusal text as its message.
base::Result<std::filesystem::path, errors::CommandError> resolve_ipc_path(
    const std::optional<std::filesystem::path>& data_dir, const std::optional<std::filesystem::path>& cache_dir,
    const lib::PickedRoots& picked, std::string_view path_text);

/// `resolve_ipc_path` over the application's own data and cache folders and
/// its picked roots: the check every command applies to a path from the page.
base::Result<std::filesystem::path, errors::CommandError> resolve_app_path(const lib::AppHandle& app,
                                                                           std::string_view path_text);

/// Makes a path a native dialog returned into a picked root and lets the
/// asset protocol serve it. A path that cannot be resolved is skipped.
void register_picked_path(lib::PickedRoots& picked, AssetScope& scope, const std::filesystem::path& path);

/// Lets the asset protocol serve `path`: a folder with everything below it,
/// otherwise the single file. A scope failure is logged and otherwise ignored.
void allow_in_asset_scope(AssetScope& scope, const std::filesystem::path& path);

/// `stem` unchanged when it is 1 to 200 bytes of ASCII letters, digits, '.',
/// '-' and '_', neither starts nor ends with '.', has no "..", and its part
/// before the first '.' is no reserved device name; else "invalid export stem".
base::Result<std::string, std::string> validate_export_stem(std::string_view stem);

/// Success when `url` is an HTTPS URL of a public S3 endpoint, or, with
/// `allow_local`, an HTTP(S) URL whose host is exactly localhost or 127.0.0.1;
/// else "URL is not an allowed S3 endpoint". A text that libcurl would read as
/// naming another scheme or host than the standard URL rules do is refused.
base::Result<void, std::string> validate_s3_https_url(std::string_view url, bool allow_local);

/// `validate_s3_https_url` with the refusal "upload URL is not an allowed S3
/// endpoint".
base::Result<void, std::string> validate_presigned_put_url(std::string_view url, bool allow_local);

}  // namespace commands::ipc_path
