// Questions the host asks the page about its documents. The page may be busy, hung or gone:
// each question has a deadline, and whichever comes first, the answer or the deadline, is the
// one reply.
#include <jsc/jsc.h>

#include "framework/gtk/gtk_host.h"

namespace kol::gtk {

namespace {

constexpr guint changed_deadline_ms = 1500;
// Saving writes files; give it time, but never keep the window from closing for good.
constexpr guint save_deadline_ms = 30000;

// Freed once both the deadline and WebKit's callback are done with it; WebKit's may never
// come from a hung page, and then this small record stays.
struct PageCall {
  std::function<void(JSCValue*)> done;
  RefPtr<GCancellable> cancellable = RefPtr<GCancellable>::adopt(g_cancellable_new());
  guint deadline = 0;
  int holders = 2;

  void answer(JSCValue* value) {
    if (!done) return;
    auto call = std::move(done);
    done = nullptr;
    try {
      call(value);
    } catch (...) {
      // Nothing may unwind through GLib's frames.
    }
  }
  void release(int count = 1) {
    holders -= count;
    if (holders > 0) return;
    delete this;
  }
};

gboolean on_deadline(gpointer data) {
  auto* call = static_cast<PageCall*>(data);
  call->deadline = 0;
  call->answer(nullptr);
  g_cancellable_cancel(call->cancellable.get());
  call->release();
  return G_SOURCE_REMOVE;
}

void on_called(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<PageCall*>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  call->answer(value);
  // A deadline still pending will not come: its hold goes with WebKit's, in one step.
  const bool deadline_pending = call->deadline != 0;
  if (deadline_pending) g_source_remove(call->deadline);
  call->release(deadline_pending ? 2 : 1);
}

// Runs `body` as an async function in the page's own world; null when it fails or is late.
void call_page(GtkHost& host, const char* body, guint deadline_ms, std::function<void(JSCValue*)> done) {
  if (!host.main_view) {
    done(nullptr);
    return;
  }
  auto* call = new PageCall{std::move(done)};
  call->deadline = g_timeout_add(deadline_ms, on_deadline, call);
  webkit_web_view_call_async_javascript_function(host.main_view, body, -1, nullptr, nullptr, nullptr,
                                                 call->cancellable.get(), on_called, call);
}

}  // namespace

void ask_changed_documents(GtkHost& host, std::function<void(std::optional<int>)> done) {
  call_page(host, "const w = window.__kolvaneWorkspace; return w ? w.changedDocuments() : null;", changed_deadline_ms,
            [done = std::move(done)](JSCValue* value) {
              if (value && jsc_value_is_number(value))
                done(jsc_value_to_int32(value));
              else
                done(std::nullopt);
            });
}

void save_changed_documents(GtkHost& host, std::function<void(bool)> done) {
  call_page(host, "const w = window.__kolvaneWorkspace; return w ? await w.saveChangedDocuments() : false;",
            save_deadline_ms, [done = std::move(done)](JSCValue* value) {
              done(value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value));
            });
}

}  // namespace kol::gtk
