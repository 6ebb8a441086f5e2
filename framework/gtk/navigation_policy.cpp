// The main frame only ever shows the app page: a link, a script, a form, a drop or a redirect
// that would replace it is refused, so no tab and no edit is lost to a click. Links leave
// through the opener's page script; everything else is ignored.
#include "framework/gtk/gtk_host.h"
#include "framework/navigation_rules.h"

namespace kol::gtk {

namespace {

// A reload of the app page: allowed unless the page says that a document holds changes.
void decide_reload(GtkHost& host, WebKitPolicyDecision* decision) {
  ask_changed_documents(host, [held = RefPtr<WebKitPolicyDecision>::retain(decision)](std::optional<int> changed) {
    if (changed && *changed > 0)
      webkit_policy_decision_ignore(held.get());
    else
      webkit_policy_decision_use(held.get());
  });
}

void decide_navigation(GtkHost& host, WebKitWebView* view, WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* current = webkit_web_view_get_uri(view);
  NavigationRequest request{
      webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)), current ? current : "",
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD, host.own_load_pending};
  switch (judge_navigation(host.app_page, request)) {
    case NavigationVerdict::allow:
      if (is_app_page(host.app_page, request.target)) host.own_load_pending = false;
      webkit_policy_decision_use(decision);
      return;
    case NavigationVerdict::refuse:
      webkit_policy_decision_ignore(decision);
      return;
    case NavigationVerdict::ask_page:
      decide_reload(host, decision);
      return;
  }
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      decide_navigation(host, view, decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      if (!may_show_response(host.app_page, uri,
                             webkit_response_policy_decision_is_main_frame_main_resource(response))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

// WebKit's own handler would put an error page in place of the app page.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  return uri && !may_show_response(host.app_page, uri, true);
}

}  // namespace

void connect_navigation_policy(GtkHost& host, WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &host);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &host);
}

void load_app_page(GtkHost& host) {
  if (!host.main_view) return;
  host.own_load_pending = true;
  webkit_web_view_load_uri(host.main_view, host.app_page.c_str());
}

}  // namespace kol::gtk
