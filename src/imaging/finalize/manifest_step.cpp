#include "imaging/finalize/manifest_step.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "base/io_error.hpp"
#include "cache/session_path.hpp"

namespace imaging::finalize {

base::Result<std::optional<cache::manifest::Manifest>, errors::ManifestError> open_leaving_corrupt(
    const std::filesystem::path& data_dir, std::string_view engagement_id, command_kit::MissingManifestKind kind) {
  using cache::manifest::Manifest;
  auto session = cache::session_path::session_dir(data_dir, engagement_id);
  if (!session) return base::fail(std::move(session).error());
  const auto path = session.value() / "manifest.sqlite";
  // A permission or I/O failure says nothing about whether the engagement
  // has data: only "no such file" and "not a folder" mean missing.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int err = errno;
    if (err != ENOENT && err != ENOTDIR) return base::fail(errors::ManifestError(base::IoError::from_errno(err)));
    if (kind == command_kit::MissingManifestKind::ReturnValue) return std::optional<Manifest>();
    return base::fail(errors::ManifestError::SessionMissing{std::string(engagement_id)});
  }
  auto opened = Manifest::open(path, cache::manifest::OnCorrupt::LeaveInPlace);
  if (!opened) return base::fail(std::move(opened).error());
  return std::optional<Manifest>(std::move(opened).value());
}

}  // namespace imaging::finalize
