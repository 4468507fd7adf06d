#include "command_kit/manifest_policy.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "base/io_error.hpp"
#include "cache/session_path.hpp"

namespace command_kit {

namespace {

constexpr std::string_view k_manifest_file = "manifest.sqlite";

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

}  // namespace command_kit
