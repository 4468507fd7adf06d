#pragma once
// The stamps of one upload batch: each good upload is written into the
// engagement's manifest as its own committed transaction, through one
// connection that the batch opens at its first stamp and closes at its end
// (opening and closing the manifest for every photo cost more than the
// stamp itself). Used from one thread at a time, on the blocking pool.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "cache/manifest/manifest.hpp"
#include "errors/imaging_error.hpp"

namespace imaging::publish::gallery_publish {

class UploadStamps {
 public:
  UploadStamps(std::filesystem::path data_dir, std::string engagement_id);
  UploadStamps(const UploadStamps&) = delete;
  UploadStamps& operator=(const UploadStamps&) = delete;
  ~UploadStamps();

  /// Marks the photo uploaded now with `sha256`, committed before this
  /// returns. The manifest must exist (`SessionMissing` otherwise); after a
  /// failure the connection is dropped and the next stamp opens it again.
  base::Result<void, errors::ImagingError> stamp(std::string_view photo_id, std::string_view sha256);

  /// Closes the connection, if one is open.
  void close();

 private:
  std::filesystem::path data_dir_;
  std::string engagement_id_;
  std::optional<cache::manifest::Manifest> manifest_;
};

}  // namespace imaging::publish::gallery_publish
