#include "platform/gtk/main_loop.hpp"

#include <glib.h>

#include "logging/panic_hook.hpp"

namespace platform::gtk {
namespace {

gboolean run_job(gpointer data) {
  auto* job = static_cast<std::function<void()>*>(data);
  logging::panic_hook::run_guarded(*job);
  return G_SOURCE_REMOVE;
}

void free_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main(std::function<void()> job) {
  // Always queued. Invoking on the default context instead would run the job
  // at once on the calling thread whenever no loop holds the context (before
  // the window's loop starts, or after it ends), and GTK would be touched
  // from a worker.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)), free_job);
}

}  // namespace platform::gtk
