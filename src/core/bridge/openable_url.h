#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::shell {

// What the opener may hand to the system's default application, checked as a whole URL:
//   http and https with a host;
//   mailto with recipients (addresses only) and no fields but to, cc, bcc, subject and body (any
//     other field, as attach, is dropped);
//   tel with a phone number (digits, an optional leading "+", visual separators, ";ext=").
// The answer is the URL as it will be opened, rebuilt from what was checked, or nothing with
// the refusal text in `refusal`.
std::optional<std::string> openable_url(std::string_view url, std::string& refusal);

}  // namespace quillet::shell
