/*
 * Checks how an asset path becomes a MIME type and decompressed bytes. The load tests build small
 * tables from text compressed on the spot, so lookup and decompression run without the built-in
 * assets; the last test reads the built-in ones.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/assets.h"

namespace quillet::shell {
namespace {

std::vector<unsigned char> compress(const std::string& text) {
  // Holds the room available before the call and the bytes written after it, which is why the
  // buffer is cut to it below.
  size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::vector<unsigned char> out(size);
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

TEST(MimeType, ByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-abc.js", "text/javascript"},
      {"/assets/index-abc.css", "text/css"},
      {"/icon.svg", "image/svg+xml"},
      {"/a.png", "image/png"},
      {"/noext", "application/octet-stream"},
      {"/x.json", "application/json"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

TEST(LoadAsset, FindsDecompressesAndRefusesUnknownPaths) {
  const auto page = compress("<!doctype html><h1>hi</h1>");
  const auto script = compress("console.log(1)");
  // The last field is the decompressed length: 26 and 14 are the character counts of the two texts
  // above.
  const EmbeddedAsset table[] = {
      {"/index.html", page.data(), page.size(), 26},
      {"/assets/app.js", script.data(), script.size(), 14},
  };
  auto root = load_asset(table, "/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->bytes, "<!doctype html><h1>hi</h1>");
  EXPECT_EQ(root->mime_type, "text/html");

  // The query is ignored both for the lookup and for the MIME type.
  auto js = load_asset(table, "/assets/app.js?v=2");
  ASSERT_TRUE(js);
  EXPECT_EQ(js->bytes, "console.log(1)");
  EXPECT_EQ(js->mime_type, "text/javascript");

  EXPECT_FALSE(load_asset(table, "/missing.js"));
  // Resolving the dots would lead to the index page, which is in the table.
  EXPECT_FALSE(load_asset(table, "/assets/../index.html"));
}

TEST(LoadAsset, CorruptBytesAreNotServed) {
  const unsigned char junk[] = {1, 2, 3, 4, 5};
  const EmbeddedAsset table[] = {{"/index.html", junk, sizeof junk, 100}};
  EXPECT_FALSE(load_asset(table, "/index.html"));
}

TEST(EmbeddedAssets, HoldTheIndexPage) {
  auto index = load_asset("/index.html");
  ASSERT_TRUE(index);
  EXPECT_NE(index->bytes.find("Quillet"), std::string::npos);
}

}  // namespace
}  // namespace quillet::shell
