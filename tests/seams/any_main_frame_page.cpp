// Navigation rules that let the main frame show any page, for the end-to-end test of what a
// page from elsewhere could do if it ever became the top-level document; the product never
// lets one get there.
#include "framework/navigation_rules.h"

namespace kol {

bool is_app_page(std::string_view app_page, std::string_view uri) { return uri.substr(0, uri.find('#')) == app_page; }

NavigationVerdict judge_navigation(std::string_view, const NavigationRequest&) { return NavigationVerdict::allow; }

bool may_show_response(std::string_view, std::string_view, bool) { return true; }

}  // namespace kol
