/*
 * Asks the user for a place with the save dialog, then stores given text or a fetched document
 * there. Both commands check what they may save before the dialog appears, turn the chosen
 * location into a path, and hand the slow work to `run_blocking`. A dismissed dialog is an
 * ordinary "cancelled" result, not an error. The work itself is done by `write_file` or
 * `download_to_file`, whose `CommandError` the command passes on.
 */
#include "commands/download.hpp"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/atomic_file.hpp"
#include "base/utf8.hpp"
#include "command_kit/run_blocking.hpp"
#include "commands/dialog_handoff.hpp"
#include "commands/ipc_path.hpp"
#include "error_redaction/network.hpp"

namespace commands::download {
namespace {

using errors::CommandError;
using errors::CommandErrorCode;
using ChosenLocation = std::optional<platform::DialogLocation>;

CommandError write_failed(const base::IoError& error) {
  return CommandError(CommandErrorCode::FileSystem, "Failed to write file: " + error.message());
}

// `prefix` tells which stage failed. The network failures of this code are all worded here, so
// none of them skips the sanitiser.
CommandError network(std::string_view prefix, const http_client::HttpError& error) {
  return CommandError(CommandErrorCode::NetworkUnavailable,
                      std::string(prefix) + error_redaction::sanitize_request_err(error));
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// A missing answer and an empty list both mean that nothing was chosen. Only the first location is
// used, as a save dialog names one file.
ChosenLocation first_location(platform::DialogAnswer answer) {
  if (!answer || answer->empty()) return std::nullopt;
  return std::move(answer->front());
}

platform::DialogRequest save_request(const std::string& suggested_filename, std::string name, std::string extension) {
  platform::DialogRequest request;
  request.kind = platform::DialogKind::Save;
  request.file_name = suggested_filename;
  request.filters.push_back({std::move(name), {std::move(extension)}});
  return request;
}

CommandError save_channel_closed(const std::string& why) {
  return CommandError(CommandErrorCode::Internal, "Save dialog channel closed: " + why);
}

base::Result<std::filesystem::path, CommandError> resolve_chosen(const platform::DialogLocation& location) {
  auto path = dialog_handoff::local_path(location);
  if (!path)
    return base::fail(CommandError(CommandErrorCode::FileSystem, "Failed to resolve chosen path: " + path.error()));
  return std::move(path).value();
}

}  // namespace

std::filesystem::path ensure_extension(const std::filesystem::path& path, std::string_view extension) {
  const std::string& text = path.native();
  // Only the last component counts, so a dot in a folder name is ignored: "/a.b/report" becomes
  // "/a.b/report.csv". "report.CSV" stays, "report.txt" becomes "report.txt.csv" and "report."
  // becomes "report..csv".
  const auto slash = text.rfind('/');
  const std::string_view name = slash == std::string::npos ? std::string_view(text) : std::string_view(text).substr(slash + 1);
  const auto dot = name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot != 0;
  if (has_extension && equals_ignoring_ascii_case(name.substr(dot + 1), extension)) return path;
  return std::filesystem::path(text + "." + std::string(extension));
}

base::Result<void, CommandError> write_file(const std::filesystem::path& path, std::string_view bytes,
                                            bool replace_existing) {
  base::ReplaceOptions options;
  options.durability = base::Durability::Unflushed;
  options.replace_existing = replace_existing;
  auto written = base::replace_file(path, bytes, options);
  if (!written) return base::fail(write_failed(written.error()));
  return {};
}

base::Result<void, CommandError> download_to_file(const http_client::Client& client, const std::string& url,
                                                  const std::filesystem::path& destination) {
  base::ReplaceOptions options;
  options.durability = base::Durability::Unflushed;
  // Begun before the request is sent, so a destination where no file can be started fails without
  // any network traffic.
  auto file = base::FileReplacement::begin(destination, options);
  if (!file) return base::fail(write_failed(file.error()));

  // The body streams into the temporary file, so its size costs no memory;
  // the answer of a failed request is read and dropped.
  std::optional<base::IoError> write_error;
  http_client::Request request;
  request.url = url;
  request.sink = [&](const http_client::Response& head, std::string_view chunk) {
    // Returning true keeps the transfer going, so an error answer is read to its end and its
    // status can be reported below.
    if (head.status < 200 || head.status > 299) return true;
    if (auto ok = file->write(chunk); !ok) {
      // Kept aside because the sink can only answer false, which does not carry the reason.
      write_error = ok.error();
      return false;
    }
    return true;
  };
  auto response = client.send(request);
  // Checked before the response: a transfer stopped by the sink may show up as a transfer error
  // too, and the disk error is the real cause.
  if (write_error) return base::fail(write_failed(*write_error));
  if (!response) {
    const bool body = response.error().kind == http_client::ErrorKind::Body;
    return base::fail(network(body ? "Failed to read response body: " : "Network error fetching URL: ", response.error()));
  }
  if (response->status < 200 || response->status > 299)
    return base::fail(network("HTTP error from URL: ", http_client::HttpError::status_error(url, response->status)));
  // Only this step puts the file under its final name; the returns above leave without it.
  if (auto committed = file->commit(); !committed) return base::fail(write_failed(committed.error()));
  return {};
}

nlohmann::ordered_json saved(const std::filesystem::path& path) {
  nlohmann::ordered_json out;
  out["status"] = "saved";
  out["path"] = base::display_path(path);
  return out;
}

nlohmann::ordered_json cancelled() { return {{"status", "cancelled"}}; }

runtime::Task<lib::CommandResult> save_text_to_disk(lib::AppHandle app, std::string contents,
                                                    std::string suggested_filename, std::string extension) {
  // Exactly "csv" is accepted, in this spelling, and anything else is refused before a dialog is
  // shown.
  if (extension != "csv")
    co_return base::fail(CommandError(CommandErrorCode::PathNotAllowed, "Unsupported export file type"));
  auto answer = co_await dialog_handoff::ask<ChosenLocation>(app, save_request(suggested_filename, "CSV", "csv"),
                                                             first_location);
  if (!answer) co_return base::fail(save_channel_closed(answer.error()));
  if (!answer.value()) co_return cancelled();
  auto chosen = resolve_chosen(*answer.value());
  if (!chosen) co_return base::fail(std::move(chosen).error());
  // Choosing "a" gives "a.csv", a name the user did not confirm, so an existing "a.csv" makes the
  // write fail. Choosing "a.csv" gives the same path, which may be replaced.
  const auto path = ensure_extension(chosen.value(), "csv");
  // The dialog confirmed replacing the name it returned, not one we made up.
  const bool replace = path == chosen.value();
  // The lambda refers to this coroutine's locals, so the work is awaited here and must not outlive
  // the coroutine.
  co_return co_await command_kit::run_blocking(
      app, command_kit::no_folder(), [&]() -> base::Result<lib::Json, CommandError> {
        if (auto written = write_file(path, contents, replace); !written) return base::fail(std::move(written).error());
        return saved(path);
      });
}

runtime::Task<lib::CommandResult> save_url_to_disk(lib::AppHandle app, std::string url,
                                                   std::string suggested_filename) {
  // The URL is checked here because `download_to_file` fetches whatever it is given.
  if (auto allowed = ipc_path::validate_s3_https_url(url, false); !allowed)
    co_return base::fail(CommandError(CommandErrorCode::PathNotAllowed, allowed.error()));
  auto answer = co_await dialog_handoff::ask<ChosenLocation>(app, save_request(suggested_filename, "PDF", "pdf"),
                                                             first_location);
  if (!answer) co_return base::fail(save_channel_closed(answer.error()));
  if (!answer.value()) co_return cancelled();
  auto chosen = resolve_chosen(*answer.value());
  if (!chosen) co_return base::fail(std::move(chosen).error());
  // Used exactly as the dialog returned it: unlike the CSV case, no extension is added to a name
  // typed without one.
  const auto path = chosen.value();
  co_return co_await command_kit::run_blocking(
      app, command_kit::no_folder(), [&]() -> base::Result<lib::Json, CommandError> {
        // Only `url` itself was checked above, hence the no-redirect client; a 3xx answer is
        // outside 200 to 299 and ends as an HTTP error.
        if (auto fetched = download_to_file(http_client::transfer_no_redirect(), url, path); !fetched)
          return base::fail(std::move(fetched).error());
        return saved(path);
      });
}

}  // namespace commands::download
