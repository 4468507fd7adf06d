/*
 * Remembers chosen folders per kind and finds out whether a given path lies under one of the
 * allowed folders. Text goes from the file through `parse` into a `TrustedRoots` list and back
 * through `serialize`. `persist_root_at` checks and canonicalises a folder, then rewrites the file
 * under a lock; `resolve_root_at` reads the file afresh, adds the default folder and leaves the
 * decision to the path guard. As nothing is cached, a folder saved by one call counts for the
 * next.
 */
#include "commands/configured_roots.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/canonical_path.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "commands/ipc_path.hpp"
#include "errors/manifest_error.hpp"
#include "logging/log.hpp"

namespace commands::configured_roots {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_file_name = "trusted-roots.v1";
constexpr std::string_view k_header = "lumenfold trusted-roots v1";
constexpr std::string_view k_log_target = "lumenfold_photographer_lib::commands::configured_roots";

// Serialises the read-modify-write of the file within this process; readers
// need no lock because the new text is moved into place by a rename.
std::mutex trusted_roots_write_lock;

// Appends to `out`, so callers pass an empty string. On false, `out` may already hold the part
// read before the error and must not be used.
bool read_whole_file(const fs::path& path, std::string& out) {
  const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  char buffer[8192];
  for (;;) {
    const auto n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// Lines end with LF or CR LF; a last line may lack its terminator.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The views point into `text`, which must outlive them. For "a\r\nb" the result is "a" and "b";
  // a final LF adds no empty line after it, and empty text gives no lines.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto lf = text.find('\n');
    if (lf == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    auto line = text.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(lf + 1);
  }
  return lines;
}

// All or nothing: one malformed line rejects the whole file, so no caller sees a partial list.
std::optional<std::vector<TrustedRootEntry>> parse(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.empty() || lines.front() != k_header) return std::nullopt;
  std::vector<TrustedRootEntry> entries;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto line = lines[i];
    if (line.empty()) continue;
    // Splits at the first tab, so a path that itself holds tabs survives: "staging\t/a\tb" gives
    // the path "/a\tb".
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    const auto kind = kind_from_text(line.substr(0, tab));
    const auto path_text = line.substr(tab + 1);
    if (!kind || path_text.find('\0') != std::string_view::npos) return std::nullopt;
    fs::path path{std::string(path_text)};
    if (!path.is_absolute()) return std::nullopt;
    entries.push_back({*kind, std::move(path)});
  }
  return entries;
}

// Writes what `parse` reads. It escapes nothing, so it relies on `persist_root_at` having refused
// paths with line breaks or invalid UTF-8.
std::string serialize(const TrustedRoots& roots) {
  std::string text(k_header);
  text += '\n';
  for (const auto& entry : roots.entries()) {
    text += kind_text(entry.kind);
    text += '\t';
    text += base::display_path(entry.path);
    text += '\n';
  }
  return text;
}

}  // namespace

std::string_view kind_text(ConfiguredRootKind kind) {
  switch (kind) {
    case ConfiguredRootKind::Staging: return "staging";
    case ConfiguredRootKind::EditorOutbox: return "editorOutbox";
    case ConfiguredRootKind::EditorInbox: return "editorInbox";
  }
  return "staging";  // unreachable for valid kinds
}

std::optional<ConfiguredRootKind> kind_from_text(std::string_view text) {
  // Compares against `kind_text`, so the spellings live in one place; a new kind must be added to
  // this list as well, or its text is not recognised.
  for (const auto kind : {ConfiguredRootKind::Staging, ConfiguredRootKind::EditorOutbox,
                          ConfiguredRootKind::EditorInbox})
    if (kind_text(kind) == text) return kind;
  return std::nullopt;
}

std::optional<ConfiguredRootKind> kind_from_json(const nlohmann::json& value) {
  if (value.is_string()) return kind_from_text(value.get_ref<const std::string&>());
  if (value.is_object() && value.size() == 1) return kind_from_text(value.begin().key());
  return std::nullopt;
}

void TrustedRoots::insert(ConfiguredRootKind kind, const fs::path& path) {
  // Erasing equal entries before appending makes position mean recency: a folder chosen again
  // becomes the newest and is the last to be dropped.
  std::erase_if(entries_, [&](const TrustedRootEntry& e) { return e.kind == kind && e.path == path; });
  entries_.push_back({kind, path});
  auto count = std::ranges::count_if(entries_, [&](const TrustedRootEntry& e) { return e.kind == kind; });
  // Walks from the oldest entry. With 17 staging entries the first staging one goes and the count
  // drops to 16, which ends the loop. No end check is needed, since a count above the limit means
  // an entry of this kind still lies ahead.
  for (auto it = entries_.begin(); count > static_cast<std::ptrdiff_t>(k_max_per_kind);) {
    if (it->kind == kind) {
      it = entries_.erase(it);
      --count;
    } else {
      ++it;
    }
  }
}

std::vector<fs::path> TrustedRoots::of_kind(ConfiguredRootKind kind) const {
  std::vector<fs::path> paths;
  for (const auto& entry : entries_)
    if (entry.kind == kind) paths.push_back(entry.path);
  return paths;
}

fs::path default_root(const fs::path& data_dir, ConfiguredRootKind kind) {
  switch (kind) {
    case ConfiguredRootKind::Staging: return data_dir / "staging";
    case ConfiguredRootKind::EditorOutbox: return data_dir / "edit-bridge" / "outbox";
    case ConfiguredRootKind::EditorInbox: return data_dir / "edit-bridge" / "inbox";
  }
  return data_dir / "staging";  // unreachable for valid kinds
}

TrustedRoots load(const fs::path& data_dir) {
  std::string text;
  // A missing file, a failed read and invalid UTF-8 give an empty list silently; only text that
  // fails to parse logs a warning.
  if (!read_whole_file(data_dir / k_file_name, text) || !base::is_valid_utf8(text)) return {};
  auto entries = parse(text);
  if (!entries) {
    LF_WARN(k_log_target, "ignoring unreadable trusted-roots file");
    return {};
  }
  return TrustedRoots(std::move(*entries));
}

base::Result<fs::path, std::string> persist_root_at(const fs::path& data_dir, ConfiguredRootKind kind,
                                                    const fs::path& path) {
  // The later checks and the stored entry use the canonical form, because `resolve_root_at` takes
  // remembered entries without resolving them again.
  auto canonical = base::canonical_path(path);
  if (!canonical) return base::fail("Cannot resolve path");
  std::error_code ec;
  if (!fs::is_directory(*canonical, ec)) return base::fail("Path is not a folder");
  // The file holds UTF-8 text: a path that is not UTF-8 would be remembered
  // with replacement characters, naming another folder.
  if (!base::is_valid_utf8(canonical->native())) return base::fail("Folder path is not valid UTF-8");
  // The file has one entry per line and no escapes.
  if (canonical->native().find_first_of("\n\r") != std::string::npos)
    return base::fail("Folder name is not supported");

  // Held from the load to the replacement; otherwise two calls could both read the old list, and
  // the later write would drop the other's entry.
  const std::lock_guard lock(trusted_roots_write_lock);
  auto roots = load(data_dir);
  roots.insert(kind, *canonical);
  // Moved into place without a flush: a crash may lose the newest entry,
  // never leave half a file.
  const base::ReplaceOptions options{base::Durability::Unflushed, /*create_folders=*/true};
  if (!base::replace_file(data_dir / k_file_name, serialize(roots), options))
    return base::fail("Cannot save trusted folders");
  return std::move(*canonical);
}

base::Result<fs::path, std::string> resolve_root_at(const fs::path& data_dir, ConfiguredRootKind kind,
                                                    std::string_view path_text) {
  std::vector<fs::path> roots;
  const auto fallback = default_root(data_dir, kind);
  std::error_code ec;
  // A default folder that cannot be created or resolved is just left out; the remembered folders
  // still count.
  fs::create_directories(fallback, ec);
  if (!ec)
    if (auto canonical = base::canonical_path(fallback)) roots.push_back(std::move(*canonical));
  // Remembered entries were canonical when written and are used as they are.
  for (auto& path : load(data_dir).of_kind(kind)) roots.push_back(std::move(path));
  return ipc_path::resolve_under_roots(path_text, roots);
}

base::Result<fs::path, errors::CommandError> resolve_configured_root(
    const base::Result<fs::path, errors::ManifestError>& data_dir, ConfiguredRootKind kind,
    std::string_view path_text) {
  if (!data_dir) return base::fail(errors::to_command_error(data_dir.error()));
  auto resolved = resolve_root_at(data_dir.value(), kind, path_text);
  if (!resolved)
    return base::fail(errors::CommandError(errors::CommandErrorCode::PathNotAllowed, resolved.error()));
  return std::move(resolved).value();
}

}  // namespace commands::configured_roots
