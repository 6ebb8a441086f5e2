#include "context/application_context.h"

#include <glib.h>

#include "context/config/identity.h"
#include "context/grants/main_window_grants.h"
#include "context/manifests/manifests.h"

namespace kol {

namespace {

// A constant that must parse; a failure stops the build of the record.
[[noreturn]] void expected_success(const std::string& error) {
  fail_with_error("an operation expected to succeed returned an error", error);
}

std::string parse_development_url(std::string_view text) {
  GError* error = nullptr;
  GUri* uri = g_uri_parse(std::string(text).c_str(), G_URI_FLAGS_NONE, &error);
  if (!uri) {
    std::string message = error->message;
    g_error_free(error);
    expected_success(message);
  }
  char* normalised = g_uri_to_string(uri);
  std::string result = normalised;
  g_free(normalised);
  g_uri_unref(uri);
  return result;
}

#ifdef KOL_TEST_FAIL_CONTEXT
// Test builds only: a constant that cannot parse, to exercise the failed-context path.
constexpr std::string_view checked_development_url = "http://[broken";
#else
constexpr std::string_view checked_development_url = development_url_text;
#endif

}  // namespace

ApplicationContext build_application_context(AssetTable table) {
  // 1-2: identity texts and the one window.
  std::string name(product_name);
  std::string version_text(product_version);
  WindowSettings main_window = make_main_window_settings();

  // 3-7: the configuration.
  ApplicationConfig config;
  config.product_name = name;
  config.version = version_text;
  config.identifier = std::string(application_identifier);
  config.windows.push_back(std::move(main_window));
  config.security_policy = std::nullopt;
  config.development_url = parse_development_url(checked_development_url);
  config.frontend_folder = "../dist";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};

  // 8: the table of embedded files, boxed with its operations.
  BoxedAssetTable assets(std::move(table));

  // 9: program information.
  auto version = parse_semantic_version(version_text);
  if (!version) expected_success(version.error());
  ProgramInfo info{name, std::move(version).value(), "you",
                   "A Markdown editor built on the " + std::string(framework_name) + " framework.", "kolvane"};

  // 10-12: manifests, grants and the authority.
  ManifestMap manifests = make_manifest_map();
  ResolvedGrants grants = make_main_window_grants();
  AccessAuthority authority = new_access_authority(std::move(manifests), std::move(grants));

  // 13: the record.
  return ApplicationContext{std::move(config),    std::move(info),   std::nullopt, default_window_icon(),
                            std::move(authority), std::move(assets), std::nullopt};
}

}  // namespace kol
