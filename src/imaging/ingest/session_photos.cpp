/*
 * Lists an engagement's photo rows and passes them on as ready JSON text. A failed query returns
 * the manifest's error; otherwise the rows are turned into text and wrapped as the command's
 * output.
 */
#include "imaging/ingest/session_photos.hpp"

#include "cache/manifest/photos.hpp"
#include "cache/manifest/types_json.hpp"

namespace imaging::ingest::session_photos {

base::Result<lib::CommandOutput, errors::ManifestError> list_session_photos(const cache::manifest::Manifest& manifest,
                                                                            std::string_view engagement_id) {
  auto rows = cache::manifest::photos::list_by_engagement(manifest, engagement_id);
  if (!rows) return base::fail(std::move(rows).error());
  return lib::CommandOutput::from_json_text(cache::manifest::to_json_text(*rows));
}

}  // namespace imaging::ingest::session_photos
