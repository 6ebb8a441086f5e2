/*
 * Checks the ApplicationContext built from the embedded asset table: its single window,
 * configuration, identifier shape, development URL, icons and program info, and that two builds
 * compare equal. SetUpTestSuite builds the context once, every test reads it, and
 * TearDownTestSuite releases it.
 */
#include "context/application_context.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "context/config/identity.h"

namespace kol {
namespace {

// Three parent_path steps climb from this file past tests/unit and tests to the directory that
// bundle icon paths are resolved against.
const std::filesystem::path repo_root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();

class ApplicationContextTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { context_.emplace(build_application_context(make_embedded_asset_table())); }
  static void TearDownTestSuite() { context_.reset(); }
  static const ApplicationContext& context() { return *context_; }

 private:
  // The context lives in an optional so it can be built and destroyed at suite boundaries.
  // context() dereferences it, so it is valid only between setup and teardown.
  static inline std::optional<ApplicationContext> context_;
};

TEST_F(ApplicationContextTest, HasOneMainWindowTitledWithTheProductName) {
  const ApplicationConfig& config = context().config;
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowSettings& window = config.windows.front();
  EXPECT_EQ(window.label, "main");
  ASSERT_TRUE(config.product_name.has_value());
  EXPECT_EQ(*config.product_name, "kolvane");
  EXPECT_EQ(window.title, *config.product_name);
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.width, 800.0);
  EXPECT_EQ(window.height, 600.0);
  EXPECT_TRUE(window.create);
  EXPECT_TRUE(window.visible);
}

TEST_F(ApplicationContextTest, ConfigurationHoldsNoPolicyAndNoServiceSettings) {
  const ApplicationConfig& config = context().config;
  EXPECT_FALSE(config.security_policy.has_value());
  EXPECT_TRUE(config.service_settings.empty());
  EXPECT_EQ(config.version, std::optional<std::string>("0.1.0"));
}

TEST_F(ApplicationContextTest, IdentifierIsReverseDomainOfMakerAndProduct) {
  const std::string& id = context().config.identifier;
  // The identifier needs at least two dots. The text between the first and last dot must be the
  // maker's segment, and the text after the last dot the product's; in "a.b.c", first is 1 and
  // last is 3, which gives "b" and "c".
  const auto first = id.find('.');
  const auto last = id.rfind('.');
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(first, last);
  EXPECT_EQ(id.substr(first + 1, last - first - 1), "tovik");
  EXPECT_EQ(id.substr(last + 1), "kolvane");
  for (char c : id) {
    EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '.') << id;
  }
}

TEST_F(ApplicationContextTest, DevelopmentLocationIsLocalPort1420) {
  ASSERT_TRUE(context().config.development_url.has_value());
  const std::string& url = *context().config.development_url;
  // rfind starting at position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(url.rfind("http://", 0), 0u) << url;
  EXPECT_NE(url.find(":1420/"), std::string::npos) << url;
  EXPECT_EQ(url.back(), '/') << url;
}

TEST_F(ApplicationContextTest, BundleIconsAreCommittedFiles) {
  const auto& icons = context().config.bundle_icons;
  ASSERT_EQ(icons.size(), 5u);
  for (const auto& icon : icons) {
    EXPECT_TRUE(std::filesystem::is_regular_file(repo_root / icon)) << icon;
  }
}

TEST_F(ApplicationContextTest, OptionalMembersAreAbsentAndTheIconPresent) {
  EXPECT_FALSE(context().opaque_bytes.has_value());
  EXPECT_FALSE(context().extra_page_scripts.has_value());
  ASSERT_TRUE(context().default_window_icon.has_value());
  const WindowIcon& icon = *context().default_window_icon;
  EXPECT_EQ(icon.width, 16u);
  EXPECT_EQ(icon.height, 16u);
  // 16 by 16 pixels at four bytes each make 1024 bytes.
  EXPECT_EQ(icon.rgba.size(), 1024u);
}

TEST_F(ApplicationContextTest, ProgramInfoCarriesTheParsedVersion) {
  const ProgramInfo& info = context().program_info;
  EXPECT_EQ(info.name, *context().config.product_name);
  EXPECT_EQ(info.package_name, "kolvane");
  EXPECT_EQ(info.authors, "you");
  EXPECT_NE(info.description.find(std::string(framework_name)), std::string::npos) << info.description;

  const auto expected = parse_semantic_version("0.1.0");
  ASSERT_TRUE(expected.ok());
  // Under semantic versioning, precedence ignores build metadata, so the fields are also compared
  // one by one below.
  EXPECT_EQ(compare_precedence(info.version, *expected), std::strong_ordering::equal);
  EXPECT_EQ(info.version.major, 0u);
  EXPECT_EQ(info.version.minor, 1u);
  EXPECT_EQ(info.version.patch, 0u);
  EXPECT_TRUE(info.version.pre_release.empty());
  EXPECT_TRUE(info.version.build_metadata.empty());
}

TEST_F(ApplicationContextTest, TwoBuildsHaveEqualContent) {
  const ApplicationContext again = build_application_context(make_embedded_asset_table());
  EXPECT_TRUE(again.config == context().config);
  EXPECT_TRUE(again.program_info == context().program_info);
  ASSERT_TRUE(again.default_window_icon.has_value());
  // Both refer to the same constant pixels.
  EXPECT_TRUE(*again.default_window_icon == *context().default_window_icon);
  EXPECT_EQ(again.opaque_bytes, context().opaque_bytes);
  EXPECT_EQ(again.extra_page_scripts, context().extra_page_scripts);
}

}  // namespace
}  // namespace kol
