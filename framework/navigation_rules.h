#pragma once
// Which navigations the web view may make: the main frame only ever shows the app page, so no
// click, script or drop can replace it and lose the page's documents. Portable: the backend
// asks these and carries the answer out.
#include <string_view>

namespace kol {

enum class NavigationVerdict {
  allow,
  refuse,
  // A reload of the app page: allowed unless the page says that a document holds changes.
  ask_page,
};

struct NavigationRequest {
  std::string_view target;   // the URI to be loaded
  std::string_view current;  // what the main frame shows now; empty before the first load
  bool is_reload = false;
  bool is_own_load = false;  // the host's own load of the app page (the start, after a crash)
};

// The app page itself, whatever its fragment.
bool is_app_page(std::string_view app_page, std::string_view uri);

// Before a navigation starts, when it is not yet known which frame it is for.
NavigationVerdict judge_navigation(std::string_view app_page, const NavigationRequest& request);

// At the response: false for a main-frame document that is not the app page.
bool may_show_response(std::string_view app_page, std::string_view uri, bool main_frame);

}  // namespace kol
