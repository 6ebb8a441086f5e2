/*
 * Moves each task onto the heap and hands it to a one-shot idle source at default priority. The
 * source's destroy notify deletes the task after it has run, whether it returned or threw.
 */
#include "framework/gtk/main_loop.h"

#include <glib.h>

#include <cstdio>
#include <exception>

namespace kol::gtk {

void post_to_main_loop(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "kolvane: a main-loop task failed: %s\n", e.what());
        } catch (...) {
          std::fprintf(stderr, "kolvane: a main-loop task failed\n");
        }
        // Removing the source after the first call makes each posted task run exactly once.
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void run_on_main_loop(std::function<void()> task) {
  // Being the owner of the default context is what marks the loop's own thread here.
  if (g_main_context_is_owner(g_main_context_default()))
    task();
  else
    post_to_main_loop(std::move(task));
}

}  // namespace kol::gtk
