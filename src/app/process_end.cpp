/*
 * Chooses between a normal return from main and an immediate exit.
 */
#include "app/process_end.hpp"

#include <cstdio>
#include <cstdlib>

#include "imaging/culling/ml/ort_runtime.hpp"
#include "logging/facility.hpp"
#include "logging/log.hpp"

namespace app {

int end_process(int status) {
  if (imaging::culling::ml::ort_runtime::shutdown()) return status;
  LF_WARN("imaging::ort_runtime", "a face-model session is still in use at exit; ending without static destructors");
  logging::flush();
  // _Exit need not write out buffered stdio, so that happens here.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace app
