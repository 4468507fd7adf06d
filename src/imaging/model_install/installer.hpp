#pragma once
// Downloading one model file into the models folder: streamed to a
// ".partial" file within the pinned size, verified against the catalogue
// digest, moved into place, and recorded in a digest sidecar.
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/model_install/catalogue.hpp"
#include "imaging/model_install/progress_event.hpp"
#include "runtime/task.hpp"

namespace http_client {
class Client;
}

namespace imaging::model_install {

/// Installs `pin` from `download_url` into `models_dir` with `client`,
/// reporting each phase to `sink`, while holding the model's install lock.
/// A file already there that matches the catalogue digest is reported ready
/// at once (its sidecar written, so the cull accepts it). On failure after
/// the file-name check no ".partial" file is left, one failed event was sent
/// and the lock is free. The arguments must outlive the task.
runtime::Task<base::Result<void, errors::ImagingError>> install_model_into(ModelDownloadSink& sink,
                                                                          const http_client::Client& client,
                                                                          std::filesystem::path models_dir,
                                                                          ModelPin pin, std::string download_url);

/// The steps under the lock, on the calling thread (blocking): the
/// already-installed check, the download, the verification, the move and
/// the sidecar.
base::Result<void, errors::ImagingError> install_model_inner(ModelDownloadSink& sink,
                                                             const http_client::Client& client,
                                                             const std::filesystem::path& models_dir,
                                                             const ModelPin& pin, const std::string& download_url);

}  // namespace imaging::model_install
