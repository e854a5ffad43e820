#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet::store {

// Store keys are single file names: an ASCII letter, then up to 119 ASCII letters, digits, ".",
// "-" or "_". Checked before any file or keychain is touched.
inline constexpr std::size_t kMaxKeyBytes = 120;
bool is_store_key(std::string_view key);
// Nothing for a good key, else "bad key: " followed by the key unchanged.
std::optional<Error> validate_store_key(std::string_view key);

// Why `bytes` are not UTF-8, in the store's words: "invalid utf-8 sequence of N bytes from index
// I" or "incomplete utf-8 byte sequence from index I"; nothing for valid UTF-8.
std::optional<std::string> utf8_error_text(std::string_view bytes);

}  // namespace quillet::store
