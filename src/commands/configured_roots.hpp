#pragma once
// The folders the photographer moved elsewhere (staging, the edit bridge's
// outbox and inbox), remembered per kind across runs in "trusted-roots.v1".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"
#include "errors/command_error.hpp"

namespace cache::error {
struct ManifestError;
}

namespace commands::configured_roots {

enum class ConfiguredRootKind : std::uint8_t { Staging, EditorOutbox, EditorInbox };

/// "staging", "editorOutbox" or "editorInbox": the form in the file and in
/// command arguments.
std::string_view kind_text(ConfiguredRootKind kind);
/// The kind whose text is exactly `text` (case matters).
std::optional<ConfiguredRootKind> kind_from_text(std::string_view text);
/// A command argument: one of the three texts as a JSON string, or an object
/// whose single key is one of them. Anything else is none.
std::optional<ConfiguredRootKind> kind_from_json(const nlohmann::json& value);

struct TrustedRootEntry {
  ConfiguredRootKind kind;
  std::filesystem::path path;
};

/// The entries of the file, in file order.
class TrustedRoots {
 public:
  static constexpr std::size_t k_max_per_kind = 16;

  TrustedRoots() = default;
  explicit TrustedRoots(std::vector<TrustedRootEntry> entries) : entries_(std::move(entries)) {}

  /// Moves (kind, path) to the end, dropping equal entries (paths compared by
  /// components), then drops the oldest entries of `kind` beyond
  /// `k_max_per_kind`. Other kinds are untouched.
  void insert(ConfiguredRootKind kind, const std::filesystem::path& path);
  /// The paths of one kind, in list order.
  std::vector<std::filesystem::path> of_kind(ConfiguredRootKind kind) const;
  const std::vector<TrustedRootEntry>& entries() const { return entries_; }

 private:
  std::vector<TrustedRootEntry> entries_;
};

/// The kind's default folder inside `data_dir`: staging, edit-bridge/outbox or
/// edit-bridge/inbox.
std::filesystem::path default_root(const std::filesystem::path& data_dir, ConfiguredRootKind kind);

/// The remembered roots in `data_dir`'s "trusted-roots.v1"; empty when it is
/// missing or unreadable, and (with a warning) when any line is malformed.
TrustedRoots load(const std::filesystem::path& data_dir);

/// Remembers the folder `path` for `kind` and returns its canonical form, or
/// the refusal "Cannot resolve path", "Path is not a folder", "Folder path is
/// not valid UTF-8", "Folder name is not supported" (LF or CR in it) or
/// "Cannot save trusted folders".
base::Result<std::filesystem::path, std::string> persist_root_at(const std::filesystem::path& data_dir,
                                                                 ConfiguredRootKind kind,
                                                                 const std::filesystem::path& path);

/// The canonical form of `path_text` when it lies under the kind's default
/// folder (created if missing) or one of its remembered folders, else the
/// refusal of the interface path guard.
base::Result<std::filesystem::path, std::string> resolve_root_at(const std::filesystem::path& data_dir,
                                                                 ConfiguredRootKind kind, std::string_view path_text);

/// `resolve_root_at` on the application data directory, given as the outcome
/// of looking it up: its error converts as manifest errors do; a refusal is a
/// `CommandError` with code `PathNotAllowed`.
base::Result<std::filesystem::path, errors::CommandError> resolve_configured_root(
    const base::Result<std::filesystem::path, errors::ManifestError>& data_dir, ConfiguredRootKind kind,
    std::string_view path_text);

}  // namespace commands::configured_roots
