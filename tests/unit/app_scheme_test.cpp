/*
 * Checks how the app's custom scheme maps a request path to a stored file and a content type, and
 * how content_type_for picks a type from a name and its bytes. Tests run against either the
 * embedded table or a HandMadeTable. A HandMadeTable builds a table from given texts with the
 * build step's perfect-hash layout and Brotli streams, and can halve a stream so that it no longer
 * decodes. serve_app_request is expected to drop query and fragment, percent-decode, try candidate
 * keys in order and fall back to "/index.html".
 */
#include "framework/app_scheme.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "context/tools/asset_tool/perfect_hash_builder.h"

namespace kol {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Sizes the buffer to the encoder's worst-case bound and then shrinks it to the length the encoder
// reports. A failed call is recorded as a test failure without stopping the test.
std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = stream.size();
  const bool ok = BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, stream.data());
  EXPECT_TRUE(ok);
  stream.resize(size);
  return stream;
}

struct HandMadeFile {
  std::string path;
  std::string content;
  bool cut_short = false;  // store only half of the Brotli stream
};

// A table laid out the way the build step lays out the real one.
class HandMadeTable {
 public:
  // Each file goes to the position that slot_order gives, so entry i is the one the lookup
  // computes for slot i; with slot_order {2,0,1}, for example, the third file is stored first. A
  // cut_short stream keeps only its first half, which get_asset cannot decode.
  explicit HandMadeTable(std::vector<HandMadeFile> files) {
    std::vector<std::string> paths;
    for (const HandMadeFile& file : files) paths.push_back(file.path);
    const PerfectHashLayout layout = build_perfect_hash(paths);
    displacements_ = layout.displacements;
    for (std::size_t index : layout.slot_order) {
      paths_.push_back(files[index].path);
      streams_.push_back(compress(files[index].content));
      if (files[index].cut_short) streams_.back().resize(streams_.back().size() / 2);
    }
    // Entries are made only after paths_ and streams_ stop growing, because each entry views those
    // members' strings and bytes and growth would move them.
    for (std::size_t i = 0; i < paths_.size(); ++i) entries_.push_back({paths_[i], streams_[i]});
    AssetTable table{{displacements_, entries_, layout.hash_key}, {}, {}};
    boxed_ = std::make_unique<BoxedAssetTable>(table);
  }

  const BoxedAssetTable& assets() const { return *boxed_; }

 private:
  std::vector<DisplacementPair> displacements_;
  std::vector<std::string> paths_;
  std::vector<std::vector<std::uint8_t>> streams_;
  std::vector<AssetEntry> entries_;
  std::unique_ptr<BoxedAssetTable> boxed_;
};

// Returns the first stored path with the suffix. On a miss it records a failure and returns an
// empty string, so the later checks in the test fail against that empty path.
std::string stored_path_ending_in(const BoxedAssetTable& assets, std::string_view suffix) {
  for (const AssetEntry& entry : assets.list_assets())
    if (entry.path.ends_with(suffix)) return std::string(entry.path);
  ADD_FAILURE() << "no stored path ends in " << suffix;
  return {};
}

TEST(AppScheme, RequestPathsOfTheEmbeddedPage) {
  const BoxedAssetTable assets(make_embedded_asset_table());
  const std::string css = stored_path_ending_in(assets, ".css");  // "/assets/index-….css"
  const std::string js = stored_path_ending_in(assets, ".js");
  const std::string css_name = css.substr(std::string("/assets/").size());

  struct Case {
    std::string request;
    std::string key;
    std::string content_type;
  };
  // Query strings, fragments and a trailing slash are dropped, and escapes such as %2F and %66 are
  // decoded before lookup. "/index" reaches "/index.html" through the ".html" candidate. Missing,
  // differently cased, "..", undecodable or badly escaped paths get the index document.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/?x=1", "/index.html", "text/html"},
      {"/#top", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},
      {"/assets/", "/index.html", "text/html"},
      {css, css, "text/css"},
      {css + "?v=2#x", css, "text/css"},
      {"%2Fassets%2F" + css_name, css, "text/css"},
      {"/assets%2F" + css_name, css, "text/css"},
      // Decoded to "//assets/…": one leading "/" is dropped, the other stays and misses.
      {"/%2Fassets%2F" + css_name, "/index.html", "text/html"},
      {"/favicon.svg", "/favicon.svg", "image/svg+xml"},
      {"/favicon.svg/", "/favicon.svg", "image/svg+xml"},
      {"/%66avicon.svg", "/favicon.svg", "image/svg+xml"},
      {"/kolframe.svg#frame", "/kolframe.svg", "image/svg+xml"},
      {"/does-not-exist", "/index.html", "text/html"},
      {"/FAVICON.SVG", "/index.html", "text/html"},
      {"/..%2F..%2Fetc%2Fpasswd", "/index.html", "text/html"},
      {"/../../etc/passwd", "/index.html", "text/html"},
      {"/%ff%fe.svg", "/index.html", "text/html"},
      {"/%zz/favicon.svg", "/index.html", "text/html"},
  };
  for (const Case& c : cases) {
    const ServedFile file = serve_app_request(assets, c.request);
    EXPECT_EQ(file.key, c.key) << "request " << c.request;
    EXPECT_EQ(file.content_type, c.content_type) << "request " << c.request;
    // The body must equal what the table decodes for the expected key. If that key cannot be read,
    // value_or yields an empty vector, which the body must then match.
    EXPECT_EQ(file.bytes, assets.get_asset(c.key).value_or(std::vector<std::uint8_t>{})) << "request " << c.request;
  }

  // A module script must go out with a JavaScript type, or the web view refuses to run it.
  const std::string js_type = serve_app_request(assets, js).content_type;
  // Either JavaScript type is accepted, since content_type_for reports one or the other depending
  // on the script's content (see the ContentType cases).
  EXPECT_TRUE(js_type == "text/javascript" || js_type == "application/javascript") << js_type;
}

TEST(AppScheme, CandidatesAreTriedInOrder) {
  const HandMadeTable table({
      {"/index.html", "<!doctype html><title>index</title>"},
      {"/about", "about, bare"},
      {"/about.html", "<!doctype html><title>about</title>"},
      {"/guide.html", "<!doctype html><title>guide</title>"},
      {"/guide/index.html", "<!doctype html><title>guide folder</title>"},
      {"/docs/index.html", "<!doctype html><title>docs</title>"},
  });
  // Candidates follow this order: the exact key, then the key plus ".html", then the key plus
  // "/index.html", with any trailing slash removed first.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/about", "/about"},
      {"/about.html", "/about.html"},
      {"/guide", "/guide.html"},
      {"/guide/", "/guide.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/docs/index", "/docs/index.html"},
      {"/elsewhere", "/index.html"},
  };
  for (const auto& [request, key] : cases)
    EXPECT_EQ(serve_app_request(table.assets(), request).key, key) << "request " << request;
  // "/about" has no extension and its content is plain text, so the bytes decide its type.
  EXPECT_EQ(serve_app_request(table.assets(), "/about").content_type, "text/plain");
}

TEST(AppScheme, AStreamCutShortFallsBackToTheIndexDocument) {
  const HandMadeTable table({
      {"/index.html", "<!doctype html><title>index</title>"},
      {"/assets/app.css", "body{margin:0}", /*cut_short=*/true},
      {"/page.html", "<!doctype html><title>page</title>", /*cut_short=*/true},
      {"/page/index.html", "<!doctype html><title>page folder</title>"},
  });
  // A cut stream reads as absent, and serving treats it like a missing key. The stylesheet falls
  // back to the index, and "/page" skips the damaged "/page.html" and moves on to
  // "/page/index.html".
  EXPECT_FALSE(table.assets().get_asset("/assets/app.css").has_value());
  EXPECT_EQ(serve_app_request(table.assets(), "/assets/app.css").key, "/index.html");
  EXPECT_EQ(serve_app_request(table.assets(), "/page").key, "/page/index.html");

  // When the index document itself cannot be decoded, no fallback is left.
  const HandMadeTable broken_index({{"/index.html", "<!doctype html>", /*cut_short=*/true}});
  const ServedFile nothing = serve_app_request(broken_index.assets(), "/");
  EXPECT_FALSE(nothing.found());
  EXPECT_TRUE(nothing.bytes.empty());
}

TEST(AppScheme, HtmlGoesOutAsTextWithMalformedSequencesReplaced) {
  const std::string html = "<!doctype html><p>caf\xc3\xa9 \xff end</p>";
  const std::string script = "export const bytes = \"\xff\";";
  const HandMadeTable table({{"/index.html", html}, {"/x.js", script}});

  const ServedFile page = serve_app_request(table.assets(), "/");
  EXPECT_EQ(page.content_type, "text/html");
  // The valid two-byte sequence stays as it is, and the stray 0xFF byte becomes EF BF BD, the
  // UTF-8 form of U+FFFD.
  EXPECT_EQ(text_of(page.bytes), "<!doctype html><p>caf\xc3\xa9 \xef\xbf\xbd end</p>");
  // Only HTML is rewritten; other files keep their bytes.
  EXPECT_EQ(text_of(serve_app_request(table.assets(), "/x.js").bytes), script);
}

TEST(ContentType, NameThenContentThenExtension) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
  struct Case {
    std::string_view key;
    std::string content;
    std::string_view type;
  };
  // A ".svg" name wins even over PNG bytes. HTML is recognised from content without an extension,
  // and PNG bytes beat a ".js" name. The extension decides only when the content says little, as
  // with the empty ".css" file.
  const Case cases[] = {
      {"/icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"/icon.svg", png, "image/svg+xml"},
      {"/index.html", "<!doctype html>\n<html lang=\"en\"></html>\n", "text/html"},
      {"/page", "<!doctype html>\n<html lang=\"en\"></html>\n", "text/html"},
      {"/a.css", ":root{--bg-color:#fcfcfc;color-scheme:light dark}", "text/css"},
      {"/a.js", "(function(){const e=1;})();", "application/javascript"},
      // libmagic calls these Java and C source; they are the page's script and style sheet.
      {"/a.js", "import{a as b}from\"./x.js\";export const c=1;\n", "text/javascript"},
      {"/a.css", "var x = 1;\n#include <stdio.h>\n", "text/css"},
      {"/a.css", "", "text/css"},
      {"/picture", png, "image/png"},
      {"/picture.js", png, "image/png"},
      {"/notes.txt", "hello there\n", "text/plain"},
      {"/blob", std::string("\0\x01\x02\x03\xff\xfe", 6), "application/octet-stream"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(content_type_for(c.key, bytes_of(c.content)), c.type) << c.key << " " << c.content;
}

TEST(ContentType, DetectionFromManyThreadsAtOnce) {
  const auto html = bytes_of("<!doctype html>\n<html lang=\"en\"></html>\n");
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  // Each thread counts misses only in its own slot of wrong, so the counters need no lock, and
  // they are read only after every join; 8 threads times 50 calls make 400 detections.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        if (content_type_for("/index.html", html) != "text/html") ++wrong[t];
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace kol
