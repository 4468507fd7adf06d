/*
 * Hands one path to GIO's trash call, blocking until it finishes, and turns a GError into the
 * failure text.
 */
#include "platform/linux/gio_trash.hpp"

#include <gio/gio.h>

namespace platform::linux {

base::Result<void, std::string> GioTrash::move_to_trash(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  const gboolean moved = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (!moved) {
    // The message is copied first because g_error_free releases it with the error.
    std::string text = error != nullptr && error->message != nullptr ? error->message : "cannot move the file to the Trash";
    if (error != nullptr) g_error_free(error);
    return base::fail(std::move(text));
  }
  return {};
}

}  // namespace platform::linux
