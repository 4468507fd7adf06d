#pragma once
// The ONNX Runtime C API table, for the .cpp files of this folder only: the
// runtime's header is large and stays out of every header others include.
#include <onnxruntime_c_api.h>

#include <string>

namespace imaging::culling::ml::ort_api {

/// The API table of the loaded runtime. Only valid after a successful
/// `ort_runtime::ensure_loaded`.
const OrtApi& api();

/// The process-wide environment created by the first successful load.
OrtEnv* env();

/// The runtime's message of `status`, which is released; empty for success
/// (a null status).
std::string take_message(OrtStatus* status);

}  // namespace imaging::culling::ml::ort_api
