/*
 * Opens paths and addresses with the desktop's default application through GIO, and reveals an
 * item by asking the file manager over D-Bus. Paths are first turned into file URIs, which both
 * ways expect.
 */
#include "platform/linux/gio_opener.hpp"

#include <gio/gio.h>

#include <string>

namespace platform::linux {
namespace {

base::Result<void, std::string> launch_default_for(const char* uri, const char* fallback_text) {
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  if (!launched) {
    // The message belongs to the GError, so it is copied before the error is freed.
    std::string text = error != nullptr && error->message != nullptr ? error->message : fallback_text;
    if (error != nullptr) g_error_free(error);
    return base::fail(std::move(text));
  }
  return {};
}

// A file manager that is started for the call needs a moment; one that never
// answers must not hold the caller much longer.
constexpr int k_show_items_timeout_ms = 5000;

// Drops the error text, since the caller answers any failure with a fallback.
bool show_items(const char* uri) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    if (error != nullptr) g_error_free(error);
    return false;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri);
  // g_variant_new consumes the builder and the call takes over the floating result, so neither is
  // freed here.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, k_show_items_timeout_ms,
      nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    if (error != nullptr) g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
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
  // A string_view need not end in a zero; the temporary string adds one and lives until the call
  // returns.
  return launch_default_for(std::string(url).c_str(), "cannot open the address");
}

}  // namespace platform::linux

namespace platform::linux {

base::Result<void, std::string> GioOpener::reveal_item(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  const bool shown = show_items(uri);
  g_free(uri);
  if (shown) return {};
  // For "/a/b.jpg" this opens "/a", not the file itself, and the result reported is that of
  // opening the folder.
  return open_path(path.parent_path());
}

}  // namespace platform::linux
