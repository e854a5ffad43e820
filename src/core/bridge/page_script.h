#pragma once

#include <string>

namespace quillet::shell {

// The name of the script-message handler the page posts its calls to.
inline constexpr const char* kBridgeHandlerName = "quillet";

// A fresh random key for this launch's bridge (hex of 32 random bytes).
std::string random_invoke_key();

// The document-start script that gives the page `window.__QUILLET__`; the key stays in its
// closure, out of the page's reach.
std::string bridge_script(const std::string& invoke_key, const std::string& label);

}  // namespace quillet::shell
