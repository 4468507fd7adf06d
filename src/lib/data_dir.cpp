/*
 * Copies the identifier and the configured directory from the handle's config and passes both to
 * `app_data_dir`, whose result, error included, is returned unchanged.
 */
#include "lib/data_dir.hpp"

namespace lib {

commands::manifest::DataDirSource data_dir_source(const AppHandle& app) {
  commands::manifest::DataDirSource source;
  source.app_identifier = app.config().app_identifier;
  source.explicit_dir = app.config().data_dir;
  return source;
}

base::Result<std::filesystem::path, cache::error::ManifestError> app_data_dir_for(const AppHandle& app) {
  return commands::manifest::app_data_dir(data_dir_source(app));
}

}  // namespace lib
