#include "platform/linux/gio_opener.hpp"

#include <gio/gio.h>

#include <string>

namespace platform::linux {
namespace {

base::Result<void, std::string> launch_default_for(const char* uri, const char* fallback_text) {
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  if (!launched) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : fallback_text;
    if (error != nullptr) g_error_free(error);
    return base::fail(std::move(text));
  }
  return {};
}

}  // namespace

base::Result<void, std::string> GioOpener::open_path(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  auto launched = launch_default_for(uri, "cannot open the path");
  g_free(uri);
  return launched;
}

base::Result<void, std::string> GioOpener::open_url(std::string_view url) {
  return launch_default_for(std::string(url).c_str(), "cannot open the address");
}

}  // namespace platform::linux
