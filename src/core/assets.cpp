/*
 * Serves the files of the embedded web UI: load_asset reduces a URL path to a table key, finds the
 * entry, has brotli_decompress expand its bytes and labels them through mime_type_for. An unknown
 * path and a failed decompression both end as an empty optional, so a caller cannot tell them
 * apart. Nothing is cached here, so each load decompresses again.
 */
#include "core/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace quillet::shell {

std::string mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
  }};
  for (const auto& [ext, type] : types) {
    // The size test keeps the subtraction from wrapping on a path shorter than the extension.
    // Matching is case-sensitive, so "/a.PNG" ends as application/octet-stream.
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext)
      return std::string(type);
  }
  return "application/octet-stream";
}

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size,
                                             std::size_t original_size) {
  std::string out(original_size, '\0');
  std::size_t decoded = original_size;
  // `decoded` goes in as the buffer's capacity and comes back as the bytes written. A stream that
  // ends short of it still succeeds, hence the size comparison.
  if (BrotliDecoderDecompress(size, data, &decoded, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != original_size) {
    return std::nullopt;
  }
  return out;
}

std::optional<Asset> load_asset(std::span<const EmbeddedAsset> table, std::string_view url_path) {
  const auto cut = url_path.find_first_of("?#");
  if (cut != std::string_view::npos) url_path = url_path.substr(0, cut);
  // Runs after the cut, so "/?x" also becomes "/index.html".
  if (url_path.empty() || url_path == "/") url_path = "/index.html";
  const auto it = std::find_if(table.begin(), table.end(),
                               [&](const EmbeddedAsset& a) { return url_path == a.path; });
  if (it == table.end()) return std::nullopt;
  auto bytes = brotli_decompress(it->data, it->size, it->original_size);
  if (!bytes) return std::nullopt;
  return Asset{std::move(*bytes), mime_type_for(url_path)};
}

}  // namespace quillet::shell
