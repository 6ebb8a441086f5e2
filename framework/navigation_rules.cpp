#include "framework/navigation_rules.h"

namespace kol {

namespace {

std::string_view without_fragment(std::string_view uri) { return uri.substr(0, uri.find('#')); }

// Pages a frame may load. Whether the frame is the main one shows only at the response, where
// a main-frame one is refused.
bool is_web_page(std::string_view uri) { return uri.starts_with("http://") || uri.starts_with("https://"); }

}  // namespace

bool is_app_page(std::string_view app_page, std::string_view uri) { return without_fragment(uri) == app_page; }

NavigationVerdict judge_navigation(std::string_view app_page, const NavigationRequest& request) {
  if (!is_app_page(app_page, request.target))
    return is_web_page(request.target) ? NavigationVerdict::allow : NavigationVerdict::refuse;
  bool shows_app_page = is_app_page(app_page, request.current);
  bool same_document = shows_app_page && !request.is_reload && request.target.find('#') != std::string_view::npos;
  if (request.is_own_load || !shows_app_page || same_document) return NavigationVerdict::allow;
  return NavigationVerdict::ask_page;
}

bool may_show_response(std::string_view app_page, std::string_view uri, bool main_frame) {
  return !main_frame || is_app_page(app_page, uri);
}

}  // namespace kol
