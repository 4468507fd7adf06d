#pragma once
// One asynchronous lock per model file, so two installs of one model never
// overlap: the second waits and then finds the file installed.
#include <memory>
#include <string_view>

#include "runtime/semaphore.hpp"

namespace imaging::model_install {

/// The process-wide one-permit semaphore of `local_filename`, created on
/// first use and never removed.
std::shared_ptr<runtime::Semaphore> install_lock_for(std::string_view local_filename);

}  // namespace imaging::model_install
