#pragma once
// The one way to get work onto the GTK main loop from any thread.
#include <functional>

namespace kol::gtk {

// Queues the task behind what the loop already has; never runs it inline. A task that throws
// is contained here: exceptions never cross into GLib.
void post_to_main_loop(std::function<void()> task);

// Runs the task at once when called on the main loop's own thread, else queues it as above.
void run_on_main_loop(std::function<void()> task);

}  // namespace kol::gtk
