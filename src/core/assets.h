#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet::shell {

// One file of the built web UI, brotli-compressed inside the executable.
struct EmbeddedAsset {
  const char* path;  // URL path, "/index.html"
  const unsigned char* data;
  std::size_t size;
  std::size_t original_size;
};

std::span<const EmbeddedAsset> embedded_assets();

struct Asset {
  std::string bytes;
  std::string mime_type;
};

// The MIME type served for a URL path, by its extension.
std::string mime_type_for(std::string_view path);

// Looks up a URL path ("/", "/index.html", "/assets/x.js?v") in a table and decompresses it;
// nothing when the path is unknown or its bytes do not decompress.
std::optional<Asset> load_asset(std::span<const EmbeddedAsset> table, std::string_view url_path);
inline std::optional<Asset> load_asset(std::string_view url_path) {
  return load_asset(embedded_assets(), url_path);
}

// Decompresses a brotli stream whose decompressed size is known.
std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size,
                                             std::size_t original_size);

}  // namespace quillet::shell
