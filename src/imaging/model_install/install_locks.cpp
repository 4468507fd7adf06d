/*
 * Hands out one shared semaphore per file name from a process-wide map; its mutex is held only for
 * the lookup, not while an install waits.
 */
#include "imaging/model_install/install_locks.hpp"

#include <map>
#include <mutex>
#include <string>

namespace imaging::model_install {

std::shared_ptr<runtime::Semaphore> install_lock_for(std::string_view local_filename) {
  struct Locks {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<runtime::Semaphore>, std::less<>> by_name;
  };
  static auto* locks = new Locks();  // never destroyed: installs may run at exit
  std::lock_guard guard(locks->mutex);
  // The transparent comparator lets a `string_view` be looked up without building a string.
  auto it = locks->by_name.find(local_filename);
  if (it == locks->by_name.end())
    it = locks->by_name.emplace(std::string(local_filename), runtime::Semaphore::create(1)).first;
  // Callers with the same name get the same semaphore, which is what makes them exclude each
  // other.
  return it->second;
}

}  // namespace imaging::model_install
