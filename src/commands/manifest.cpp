#include "commands/manifest.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "base/home_dir.hpp"
#include "base/io_error.hpp"
#include "cache/session_path.hpp"

namespace commands::manifest {

namespace {

constexpr std::string_view k_manifest_file = "manifest.sqlite";

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

enum class Presence { Present, Missing };

// Only "no such file" and "a component is not a folder" mean the manifest is
// not there. A permission or I/O failure says nothing about whether the
// engagement has data, so it must not be answered as if it had none.
base::Result<Presence, ManifestError> look_at(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return Presence::Present;
  const int err = errno;
  if (err == ENOENT || err == ENOTDIR) return Presence::Missing;
  return base::fail(ManifestError(base::IoError::from_errno(err)));
}

}  // namespace

base::Result<std::filesystem::path, ManifestError> app_data_dir(const DataDirSource& source) {
  if (source.explicit_dir) return *source.explicit_dir;
  if (auto dir = environment(k_data_dir_variable.data())) return std::filesystem::path(*dir);
  // Relative values of the XDG variables are to be ignored.
  if (auto xdg = environment("XDG_DATA_HOME"); xdg && std::filesystem::path(*xdg).is_absolute())
    return std::filesystem::path(*xdg) / source.app_identifier;
  const auto home = base::current_home_dir();
  if (!home) return base::fail(ManifestError::AppDataDirUnavailable{"no home directory found"});
  return std::filesystem::path(*home) / ".local" / "share" / source.app_identifier;
}

namespace detail {

base::Result<std::optional<Manifest>, ManifestError> open_or_missing(const std::filesystem::path& data_dir,
                                                                     std::string_view engagement_id,
                                                                     MissingManifestKind kind) {
  auto session = cache::session_path::session_dir(data_dir, engagement_id);
  if (!session) return base::fail(std::move(session).error());
  const std::filesystem::path path = *session / k_manifest_file;

  switch (kind) {
    case MissingManifestKind::ReturnValue:
    case MissingManifestKind::RequireExisting: {
      auto presence = look_at(path);
      if (!presence) return base::fail(std::move(presence).error());
      if (*presence == Presence::Missing) {
        if (kind == MissingManifestKind::ReturnValue) return std::optional<Manifest>();
        return base::fail(ManifestError::SessionMissing{std::string(engagement_id)});
      }
      break;
    }
    case MissingManifestKind::CreateSessionDir: {
      std::error_code ec;
      std::filesystem::create_directories(path.parent_path(), ec);  // 0777 less the umask
      if (ec) return base::fail(ManifestError(base::IoError::from_code(ec)));
      break;
    }
  }
  auto opened = Manifest::open(path);
  if (!opened) return base::fail(std::move(opened).error());
  return std::optional<Manifest>(std::move(opened).value());
}

}  // namespace detail

}  // namespace commands::manifest
