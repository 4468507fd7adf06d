#include "platform/gtk/file_dialogs.hpp"

#include <gtk/gtk.h>
#include <pthread.h>

#include <future>
#include <memory>
#include <thread>

#include "platform/gtk/main_loop.hpp"

namespace platform::gtk {
namespace {

// One shown dialog: the main thread fills the promise when the user answers;
// the dialog's waiting thread takes it from there.
struct PendingDialog {
  std::promise<DialogAnswer> answer;
  GtkFileChooserNative* chooser = nullptr;
};

GtkFileChooserAction action_of(DialogKind kind) {
  switch (kind) {
    case DialogKind::OpenFiles: return GTK_FILE_CHOOSER_ACTION_OPEN;
    case DialogKind::OpenFolder: return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case DialogKind::Save: return GTK_FILE_CHOOSER_ACTION_SAVE;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

DialogAnswer chosen_locations(GtkFileChooser* chooser) {
  std::vector<DialogLocation> locations;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* item = files; item != nullptr; item = item->next) {
    auto* file = G_FILE(item->data);
    if (gchar* path = g_file_get_path(file); path != nullptr) {
      locations.push_back({std::filesystem::path(path)});
      g_free(path);
    } else {
      gchar* uri = g_file_get_uri(file);
      locations.push_back({std::string(uri != nullptr ? uri : "")});
      g_free(uri);
    }
  }
  g_slist_free_full(files, g_object_unref);
  return locations;
}

using PendingRef = std::shared_ptr<PendingDialog>;

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingRef*>(data);
  DialogAnswer answer;
  if (response == GTK_RESPONSE_ACCEPT) answer = chosen_locations(GTK_FILE_CHOOSER(dialog));
  (*pending)->answer.set_value(std::move(answer));
  g_signal_handlers_disconnect_by_data(dialog, data);
  g_object_unref(dialog);
  delete pending;
}

// Runs on the main thread.
void present(const DialogRequest& request, const PendingRef& pending) {
  const bool save = request.kind == DialogKind::Save;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      request.title ? request.title->c_str() : nullptr, nullptr, action_of(request.kind), save ? "_Save" : "_Open",
      "_Cancel");
  auto* file_chooser = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_local_only(file_chooser, FALSE);
  if (request.kind == DialogKind::OpenFiles) gtk_file_chooser_set_select_multiple(file_chooser, TRUE);
  // As the platform's save panel does, replacing a file is confirmed first.
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(file_chooser, TRUE);
  if (request.file_name) gtk_file_chooser_set_current_name(file_chooser, request.file_name->c_str());
  for (const auto& filter : request.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(file_chooser, gtk_filter);  // takes the floating reference
  }
  pending->chooser = chooser;
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), new PendingRef(pending));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

void GtkFileDialogs::show(DialogRequest request, DialogCompletion complete) {
  // A job the main loop drops unrun destroys its reference, which breaks the
  // promise: the waiting thread then ends without calling the completion.
  auto pending = std::make_shared<PendingDialog>();
  auto answer = pending->answer.get_future();
  // The waiting thread answers the caller; a dialog that never answers keeps
  // only this thread waiting, never the caller's worker.
  std::thread([answer = std::move(answer), complete = std::move(complete)]() mutable {
    pthread_setname_np(pthread_self(), "file-dialog");
    try {
      complete(answer.get());
    } catch (const std::future_error&) {
      // The main loop dropped the job unrun: the completion goes unsent.
    }
  }).detach();
  post_to_main([request = std::move(request), pending = std::move(pending)] { present(request, pending); });
}

}  // namespace platform::gtk
