#include "platform/linux/gio_opener.hpp"

#include <gio/gio.h>

namespace platform::linux {

base::Result<void, std::string> GioOpener::open_path(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  if (!launched) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : "cannot open the path";
    if (error != nullptr) g_error_free(error);
    return base::fail(std::move(text));
  }
  return {};
}

}  // namespace platform::linux
