#pragma once
// Saving at a place the user picks in the save dialog: a CSV export the
// interface holds, or a PDF downloaded from the service's object storage.
// Both write a temporary sibling and rename it, so a failure never leaves
// half a file under the chosen name.
#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "http_client/http_client.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_table.hpp"
#include "runtime/task.hpp"

namespace commands::download {

/// `path` unchanged when its last component's extension equals `extension`
/// ignoring ASCII case, else with "." and `extension` appended. A name whose
/// only dot is its first character has no extension; one ending in "." has
/// an empty one.
std::filesystem::path ensure_extension(const std::filesystem::path& path, std::string_view extension);

/// Writes `bytes` to `path` through a temporary sibling. With
/// `replace_existing` false an existing file stays and the answer is
/// file_system "Failed to write file: " with the EEXIST text.
base::Result<void, errors::CommandError> write_file(const std::filesystem::path& path, std::string_view bytes,
                                                   bool replace_existing);

/// GETs `url` with `client` and, for a 2xx answer, stores its body at
/// `destination`. Failures are network_unavailable ("Network error fetching
/// URL: ", "HTTP error from URL: ", "Failed to read response body: ", each
/// with the sanitised error, which never holds the URL's query) or
/// file_system "Failed to write file: ". The URL is not checked here.
base::Result<void, errors::CommandError> download_to_file(const http_client::Client& client, const std::string& url,
                                                         const std::filesystem::path& destination);

/// {"status":"saved","path":…}
nlohmann::ordered_json saved(const std::filesystem::path& path);
/// {"status":"cancelled"}
nlohmann::ordered_json cancelled();

runtime::Task<lib::CommandResult> save_text_to_disk(lib::AppHandle app, std::string contents,
                                                    std::string suggested_filename, std::string extension);
runtime::Task<lib::CommandResult> save_url_to_disk(lib::AppHandle app, std::string url,
                                                   std::string suggested_filename);

}  // namespace commands::download
