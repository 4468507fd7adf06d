#pragma once
// The ONNX Runtime C API table, for the .cpp files of this folder only: the
// runtime's header is large and stays out of every header others include.
#include <onnxruntime_c_api.h>

#include <string>

namespace imaging::culling::ml::ort_api {

/// The API table of the loaded runtime. Only valid after a successful
/// `ort_runtime::ensure_loaded`.
const OrtApi& api();

/// The process-wide environment created by the first successful load, for
/// one more session: none once `ort_runtime::shutdown` has run (or before a
/// load). Each environment handed out is given back with
/// `release_env_claim` when its session has been released.
OrtEnv* claim_env();
void release_env_claim();

/// The runtime's message of `status`, which is released; empty for success
/// (a null status).
std::string take_message(OrtStatus* status);

}  // namespace imaging::culling::ml::ort_api
