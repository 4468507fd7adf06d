#include "imaging/ingest/session_photos.hpp"

#include "cache/manifest/photos.hpp"
#include "cache/manifest/types_json.hpp"
#include "command_kit/manifest_policy.hpp"

namespace imaging::ingest::session_photos {

base::Result<std::string, errors::CommandError> list_session_photos_at(const std::filesystem::path& data_dir,
                                                                              std::string_view engagement_id) {
  using command_kit::MissingManifest;
  return command_kit::with_manifest_at<std::string>(
      data_dir, engagement_id, MissingManifest<std::string>::return_value("[]"),
      [](const cache::manifest::Manifest& manifest,
         std::string_view id) -> base::Result<std::string, errors::CommandError> {
        auto rows = cache::manifest::photos::list_by_engagement(manifest, id);
        if (!rows) return base::fail(errors::to_command_error(std::move(rows).error()));
        return cache::manifest::to_json_text(*rows);
      });
}

}  // namespace imaging::ingest::session_photos
