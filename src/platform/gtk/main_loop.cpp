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
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)),
                             free_job);
}

}  // namespace platform::gtk
