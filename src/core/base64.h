#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// Strict standard base64 (with padding); nothing for any other text.
std::optional<std::string> decode_base64(std::string_view text);
std::string encode_base64(std::string_view bytes);

}  // namespace quillet
