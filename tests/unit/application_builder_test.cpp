/*
 * Checks the Z85 encoder and the rules of ApplicationBuilder. A fresh builder has a new invoke
 * key, no plugins and a command handler that declines. add_plugin replaces any entry with the same
 * name, and set_command_handler swaps the handler.
 */
#include "framework/application_builder.h"

#include <gtest/gtest.h>

#include <set>

#include "framework/z85.h"

namespace kol {
namespace {

Plugin named(std::string name, std::string script = {}) {
  Plugin plugin;
  plugin.name = std::move(name);
  plugin.page_script = std::move(script);
  return plugin;
}

std::vector<std::string> names(const ApplicationBuilder& builder) {
  std::vector<std::string> out;
  for (const auto& p : builder.plugins) out.push_back(p.name);
  return out;
}

TEST(Z85, EncodesTheReferenceVector) {
  // Z85 turns each 4 bytes into 5 characters, so 8 bytes give 10. A 3-byte input is not a multiple
  // of four and throws.
  const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
  const std::uint8_t edges[] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(z85_encode(edges), "00000%nSc0");
  EXPECT_THROW(z85_encode(std::span<const std::uint8_t>(hello, 3)), std::invalid_argument);
}

TEST(ApplicationBuilder, StartsWithAFreshKeyNoServicesAndAHandlerThatDeclines) {
  std::set<std::string> keys;
  // The set ends with eight members only if all eight builders drew different keys.
  for (int i = 0; i < 8; ++i) {
    ApplicationBuilder builder = new_application_builder();
    EXPECT_EQ(builder.invoke_key.size(), 20u);
    EXPECT_TRUE(builder.plugins.empty());
    EXPECT_FALSE(builder.command_handler(CommandRequest{}));
    // The key reaches only the bridge's scripts, each limited to the app's top-level documents:
    // one in the page's world, which sends on the scheme, and one in the relay's.
    int page_world = 0, relay_world = 0;
    // Every bridge script must be limited to the app's documents. Only scripts containing the key
    // are counted, and exactly one such script must exist in each world.
    for (const PageScript& script : builder.bridge_scripts) {
      EXPECT_TRUE(script.app_documents_only);
      if (script.source.find(builder.invoke_key) == std::string::npos) continue;
      ++(script.in_bridge_world ? relay_world : page_world);
    }
    EXPECT_EQ(page_world, 1);
    EXPECT_EQ(relay_world, 1);
    keys.insert(builder.invoke_key);
  }
  EXPECT_EQ(keys.size(), 8u);
}

TEST(ApplicationBuilder, ReRegisteringANameRemovesTheEarlierServiceAndAppends) {
  ApplicationBuilder builder = new_application_builder();
  add_plugin(builder, named("fs"));
  add_plugin(builder, named("dialog"));
  add_plugin(builder, named("opener"));
  EXPECT_EQ(names(builder), (std::vector<std::string>{"fs", "dialog", "opener"}));

  add_plugin(builder, named("fs", "second"));
  EXPECT_EQ(names(builder), (std::vector<std::string>{"dialog", "opener", "fs"}));
  EXPECT_EQ(builder.plugins.back().page_script, "second");

  // This entry bypasses add_plugin, so the list now holds two "dialog" entries, and the next
  // add_plugin must drop both before appending.
  builder.plugins.push_back(named("dialog"));  // a duplicate that slipped in directly
  add_plugin(builder, named("dialog", "last"));
  EXPECT_EQ(names(builder), (std::vector<std::string>{"opener", "fs", "dialog"}));
}

TEST(ApplicationBuilder, SetCommandHandlerReplacesTheDefault) {
  ApplicationBuilder builder = new_application_builder();
  int calls = 0;
  // The comma operator counts the call and then returns true, which accepts the request.
  set_command_handler(builder, [&](CommandRequest) { return ++calls, true; });
  EXPECT_TRUE(builder.command_handler(CommandRequest{}));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kol
