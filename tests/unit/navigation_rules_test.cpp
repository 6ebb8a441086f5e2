/*
 * Pins down the two navigation checks made against the app page's URL: judge_navigation sorts each
 * request into allow, ask_page or refuse, and may_show_response decides whether a loaded document
 * may be shown. Web URLs pass the first check and are stopped by the second only in the main
 * frame, so the two tests together cover a web link's whole path. The app page itself loads freely
 * at the start, on a crash reload and by fragment, while a reload by the page is put to the page.
 */
#include "framework/navigation_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace kol {
namespace {

constexpr std::string_view app = "app://localhost/";

TEST(NavigationRules, OnlyTheAppPageAndFramesOfWebPagesMayLoad) {
  struct Case {
    const char* name;
    NavigationRequest request;
    NavigationVerdict verdict;
  };
  // Each request holds the target URL, the URL shown before and two flags; the case names read the
  // flags as a reload and the host's mark.
  const std::vector<Case> cases = {
      {"the start", {app, "", false, true}, NavigationVerdict::allow},
      {"the start without the host's mark", {app, "", false, false}, NavigationVerdict::allow},
      {"the reload after a crash", {app, app, true, true}, NavigationVerdict::allow},
      {"a reload by the page", {app, app, true, false}, NavigationVerdict::ask_page},
      {"the app page loaded over itself", {app, app, false, false}, NavigationVerdict::ask_page},
      // A fragment keeps the document; a reload of a page with a fragment does not.
      {"a fragment", {"app://localhost/#kapitel", app, false, false}, NavigationVerdict::allow},
      {"a reload with a fragment",
       {"app://localhost/#kapitel", "app://localhost/#kapitel", true, false},
       NavigationVerdict::ask_page},
      {"back from a page elsewhere", {app, "http://example.org/", false, false}, NavigationVerdict::allow},
      {"another app path", {"app://localhost/x", app, false, false}, NavigationVerdict::refuse},
      {"the app page with a query", {"app://localhost/?q=1", app, false, false}, NavigationVerdict::refuse},
      {"a file", {"file:///etc/hostname", app, false, false}, NavigationVerdict::refuse},
      {"about:blank", {"about:blank", app, false, false}, NavigationVerdict::refuse},
      {"data", {"data:text/html,<p>x", app, false, false}, NavigationVerdict::refuse},
      {"mailto", {"mailto:post@example.org", app, false, false}, NavigationVerdict::refuse},
      {"the bridge", {"bridge://localhost/greet", app, false, false}, NavigationVerdict::refuse},
      // Left to the response, which refuses it for the main frame.
      {"http", {"http://example.org/", app, false, false}, NavigationVerdict::allow},
      {"https", {"https://example.org/a", app, false, false}, NavigationVerdict::allow},
  };
  // The case name is streamed into each expectation so a failure says which row broke.
  for (const auto& c : cases) EXPECT_EQ(judge_navigation(app, c.request), c.verdict) << c.name;
}

TEST(NavigationRules, TheMainFrameShowsNoDocumentButTheAppPage) {
  EXPECT_TRUE(may_show_response(app, "app://localhost/", true));
  EXPECT_TRUE(may_show_response(app, "app://localhost/#x", true));
  EXPECT_FALSE(may_show_response(app, "http://example.org/", true));
  EXPECT_FALSE(may_show_response(app, "app://localhost/x", true));
  EXPECT_TRUE(may_show_response(app, "http://example.org/", false));
}

}  // namespace
}  // namespace kol
