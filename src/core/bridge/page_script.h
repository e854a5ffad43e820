#pragma once

#include <cstddef>
#include <string>

namespace quillet::shell {

// The name of the script-message handler the page posts its calls to.
inline constexpr const char* kBridgeHandlerName = "quillet";

// Where a page reads a file's bytes by URL on the app's own origin, outside the JSON messages:
// `<kFileReadPath>?path=<percent-encoded absolute path>`, with the bridge key in
// kFileReadKeyHeader.
inline constexpr const char* kFileReadPath = "/__quillet/fs/read_file";
inline constexpr const char* kFileReadKeyHeader = "X-Quillet-Key";

// Where a page writes a file's bytes as the body of a POST request, the same way:
// `<kFileWritePath>?path=<percent-encoded absolute path>`, checked as "fs|write_file" is.
inline constexpr const char* kFileWritePath = "/__quillet/fs/write_file";

// Where a page posts a bridge message as the request's body instead of as a script message, and
// reads the answer's envelope from the response. Large messages and answers take this way: a
// script message's text is converted and copied on the host's main thread, a request body is not.
inline constexpr const char* kCallPath = "/__quillet/call";
// A file operation with one large text argument sends that text alone as the body and the rest of
// its message, percent-encoded, in this header (see BridgeDispatcher::handle_with_body).
inline constexpr const char* kCallMessageHeader = "X-Quillet-Message";
// A request body longer than this many UTF-16 units is turned into UTF-8 by the page in slices of
// this size, one task each, so that a long note's save does not hold the page in one piece.
inline constexpr std::size_t kBodySliceChars = 4 * 1024 * 1024;

// A fresh random key for this launch's bridge (hex of 32 random bytes).
std::string random_invoke_key();

// The document-start script that gives the page `window.__QUILLET__`; the key stays in its
// closure, out of the page's reach. `services_json` (a JSON object's text) becomes the object's
// frozen `services`.
std::string bridge_script(const std::string& invoke_key, const std::string& label,
                          const std::string& services_json);

}  // namespace quillet::shell
