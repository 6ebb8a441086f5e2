/*
 * Checks the embedded asset table: exact-path lookup, entries that point at shared constant data,
 * and get_asset decoding each Brotli stream into a fresh buffer. It also checks the CSP script
 * hash of the bridge script. TableWithStream replaces one entry's stored stream to show that
 * damage makes only that entry read as absent. The last test decodes a stream longer than one
 * chunk, with and without a recorded plain size.
 */
#include "context/assets/asset_table.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kol::page_scripts {
extern const std::string_view bridge;  // the document-start script the host injects
}

namespace kol {
namespace {

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Computes SHA-256 with GLib and returns it in standard base64. The unique_ptr frees the checksum,
// and the encoded text is copied before g_free releases it.
std::string sha256_base64(std::string_view text) {
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_SHA256), &g_checksum_free);
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  guint8 digest[32];
  // length is in-out: it passes in the buffer size and receives the digest length, which is 32
  // bytes for SHA-256.
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &length);
  gchar* base64 = g_base64_encode(digest, length);
  std::string result = base64;
  g_free(base64);
  return result;
}

class EmbeddedAssetTable : public ::testing::Test {
 protected:
  // Each test gets a table of its own, so no state carries over between tests.
  BoxedAssetTable assets{make_embedded_asset_table()};
};

TEST_F(EmbeddedAssetTable, IndexDocumentDecodesAndLinksFilesOfTheTable) {
  const auto index = assets.get_asset("/index.html");
  ASSERT_TRUE(index.has_value());
  const std::string text = as_text(*index);
  EXPECT_TRUE(text.starts_with("<!doctype html>")) << text.substr(0, 40);

  // The document's script, style sheet and icon are all served from the table.
  for (const AssetEntry& entry : assets.list_assets()) {
    if (entry.path.starts_with("/assets/") || entry.path == "/favicon.svg") {
      // Quotes are included in the search so that a path appearing only inside a longer value does
      // not count.
      EXPECT_NE(text.find("\"" + std::string(entry.path) + "\""), std::string::npos) << entry.path;
    }
  }
}

TEST_F(EmbeddedAssetTable, OnlyExactStoredPathsAreFound) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the embedded NUL, which makes a 12-character key that differs from
  // "/index.html" only by that byte. Exact, case-sensitive matching must reject it, along with "/"
  // and the bare "/assets/" prefix.
  const std::string_view absent[] = {"index.html", "/INDEX.html",     "/Index.html",  "/",       "", "/index.html/",
                                     "/index.htm", "/index.html\0"sv, "//index.html", "/assets/"};
  for (std::string_view path : absent) {
    EXPECT_FALSE(assets.get_asset(path).has_value()) << '"' << path << '"';
  }
}

TEST_F(EmbeddedAssetTable, ListsTheFiveFilesInSlotOrderAsStoredConstantData) {
  const auto entries = assets.list_assets();
  ASSERT_EQ(entries.size(), 5u);

  std::vector<std::string> paths;
  const AssetTable same = make_embedded_asset_table();
  for (std::size_t slot = 0; slot < entries.size(); ++slot) {
    const AssetEntry& entry = entries[slot];
    paths.emplace_back(entry.path);
    // An independently made table must find the same path in the same slot, because the layout is
    // fixed at build time.
    EXPECT_EQ(find_asset_entry(same.assets, entry.path), &same.assets.entries[slot]);
    // Referred to, not copied: every table made points at the same bytes.
    EXPECT_EQ(same.assets.entries[slot].data.data(), entry.data.data());
    EXPECT_EQ(same.assets.entries[slot].data.size(), entry.data.size());

    const auto plain = assets.get_asset(entry.path);
    ASSERT_TRUE(plain.has_value()) << entry.path;
    EXPECT_FALSE(plain->empty()) << entry.path;
    // plain_size records the decoded length, and the decoded bytes must match it exactly.
    EXPECT_EQ(plain->size(), entry.plain_size) << entry.path;
  }

  // The bundle's two hashed names and the three fixed ones.
  const auto count_assets = [&](std::string_view extension) {
    return std::count_if(paths.begin(), paths.end(), [&](const std::string& path) {
      return path.starts_with("/assets/index-") && path.ends_with(extension);
    });
  };
  EXPECT_EQ(count_assets(".css"), 1);
  EXPECT_EQ(count_assets(".js"), 1);
  for (const char* fixed : {"/index.html", "/favicon.svg", "/kolframe.svg"})
    EXPECT_EQ(std::count(paths.begin(), paths.end(), fixed), 1) << fixed;
}

TEST_F(EmbeddedAssetTable, EveryCallDecodesIntoABufferOfItsOwn) {
  auto first = assets.get_asset("/index.html");
  auto second = assets.get_asset("/index.html");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_NE(first->data(), second->data());
  (*first)[0] = 'X';
  EXPECT_EQ((*assets.get_asset("/index.html"))[0], '<');
}

TEST_F(EmbeddedAssetTable, ScriptHashOfTheBridgeAppliesToEveryPage) {
  const auto hashes = assets.csp_hashes_for("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].kind, CspHashKind::script);
  // The 8 characters of "'sha256-", the 44 base64 characters of a 32-byte digest and the closing
  // quote make 53.
  EXPECT_EQ(hashes[0].value.size(), 53u);
  EXPECT_EQ(hashes[0].value, "'sha256-" + sha256_base64(page_scripts::bridge) + "'");
  // The per-page HTML hash map is empty, so every page, including one not stored, gets only the
  // bridge hash.
  EXPECT_EQ(assets.csp_hashes_for("/other.html"), hashes);

  const AssetTable table = make_embedded_asset_table();
  EXPECT_TRUE(table.html_csp_hashes.displacements.empty());
  EXPECT_TRUE(table.html_csp_hashes.entries.empty());
  EXPECT_EQ(table.html_csp_hashes.hash_key, 0xE207DE9EB6020399ULL);
}

// The real table with one entry's stored stream replaced; everything else stays as built.
struct TableWithStream {
  std::vector<AssetEntry> entries;
  std::vector<std::uint8_t> stream;
  AssetTable table;

  // The object must stay where it was built. table views this object's entries, and the changed
  // entry views stream, so a copy would still point into the original's storage.
  TableWithStream(std::string_view path, std::vector<std::uint8_t> (*change)(std::span<const std::uint8_t>)) {
    table = make_embedded_asset_table();
    entries.assign(table.assets.entries.begin(), table.assets.entries.end());
    for (AssetEntry& entry : entries) {
      if (entry.path != path) continue;
      stream = change(entry.data);
      entry.data = stream;
    }
    table.assets.entries = entries;
  }
};

TEST(DamagedAssetTable, AStreamThatIsNotExactlyOneBrotliStreamAnswersAbsent) {
  using Change = std::vector<std::uint8_t> (*)(std::span<const std::uint8_t>);
  // Each change leaves something other than exactly one complete Brotli stream: truncated, one
  // byte short, empty, plain text, or a full stream followed by an extra byte.
  const std::pair<const char*, Change> changes[] = {
      {"cut to half",
       [](std::span<const std::uint8_t> s) { return std::vector<std::uint8_t>(s.begin(), s.begin() + s.size() / 2); }},
      {"last byte missing",
       [](std::span<const std::uint8_t> s) { return std::vector<std::uint8_t>(s.begin(), s.end() - 1); }},
      {"empty", [](std::span<const std::uint8_t>) { return std::vector<std::uint8_t>{}; }},
      {"not Brotli",
       [](std::span<const std::uint8_t>) {
         const std::string_view text = "<!doctype html>";
         return std::vector<std::uint8_t>(text.begin(), text.end());
       }},
      {"followed by more bytes",
       [](std::span<const std::uint8_t> s) {
         std::vector<std::uint8_t> v(s.begin(), s.end());
         v.push_back(0);
         return v;
       }},
  };
  for (const auto& [name, change] : changes) {
    const TableWithStream damaged("/index.html", change);
    EXPECT_FALSE(get_asset(damaged.table, "/index.html").has_value()) << name;
    // Damage stays within one entry, and the untouched favicon still decodes.
    EXPECT_TRUE(get_asset(damaged.table, "/favicon.svg").has_value()) << name;
  }
}

TEST(AssetDecoding, LargeFileDecodesAcrossManyChunks) {
  // The script bundle is far larger than one 4,096-byte chunk either way.
  const AssetTable table = make_embedded_asset_table();
  for (const AssetEntry& entry : list_assets(table)) {
    if (!entry.path.ends_with(".js")) continue;
    // The stored stream alone is longer than 4096 bytes, so decoding has to cross several chunks.
    ASSERT_GT(entry.data.size(), 4096u);
    const auto plain = get_asset(table, entry.path);
    ASSERT_TRUE(plain.has_value());
    EXPECT_GT(plain->size(), entry.data.size());

    // Without the recorded size the buffer grows from the stored length to the same bytes.
    std::vector<AssetEntry> entries(table.assets.entries.begin(), table.assets.entries.end());
    // A plain_size of 0 means no size is recorded, so the buffer starts at the stored length and
    // must grow to hold the full output.
    for (AssetEntry& unsized : entries) unsized.plain_size = 0;
    AssetTable unsized_table = table;
    unsized_table.assets.entries = entries;
    EXPECT_EQ(get_asset(unsized_table, entry.path), plain);

    // Keeping only the first 4096 bytes ends the stream partway through, and decoding must then
    // answer absent instead of returning the partial output.
    const TableWithStream cut(entry.path, [](std::span<const std::uint8_t> s) {
      return std::vector<std::uint8_t>(s.begin(), s.begin() + 4096);
    });
    EXPECT_FALSE(get_asset(cut.table, entry.path).has_value());
  }
}

}  // namespace
}  // namespace kol
