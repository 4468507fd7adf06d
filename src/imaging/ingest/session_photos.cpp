#include "imaging/ingest/session_photos.hpp"

#include "cache/manifest/types_json.hpp"
#include "commands/manifest.hpp"

namespace imaging::ingest::session_photos {

base::Result<std::string, command_error::CommandError> list_session_photos_at(const std::filesystem::path& data_dir,
                                                                              std::string_view engagement_id) {
  using commands::manifest::MissingManifest;
  return commands::manifest::with_manifest_at<std::string>(
      data_dir, engagement_id, MissingManifest<std::string>::return_value("[]"),
      [](const cache::manifest::Manifest& manifest,
         std::string_view id) -> base::Result<std::string, command_error::CommandError> {
        auto rows = manifest.list_by_engagement(id);
        if (!rows) return base::fail(command_error::to_command_error(std::move(rows).error()));
        return cache::manifest::to_json_text(*rows);
      });
}

}  // namespace imaging::ingest::session_photos
