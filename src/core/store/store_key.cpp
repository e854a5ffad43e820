/*
 * Checks store keys and words UTF-8 errors. A key that passes is usable as a file name as it
 * stands: it holds no "/" and cannot be "." or "..", because it starts with a letter.
 */
#include "core/store/store_key.h"

#include "core/utf8.h"

namespace quillet::store {
namespace {

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_store_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeyBytes || !ascii_letter(key[0])) return false;
  // Spelled out in ASCII ranges, so the locale has no say and bytes above 0x7F are refused.
  for (char c : key.substr(1)) {
    if (!ascii_letter(c) && !ascii_digit(c) && c != '.' && c != '-' && c != '_') return false;
  }
  return true;
}

std::optional<Error> validate_store_key(std::string_view key) {
  if (is_store_key(key)) return std::nullopt;
  return error_text("bad key: " + std::string(key));
}

std::optional<std::string> utf8_error_text(std::string_view bytes) {
  auto problem = first_utf8_problem(bytes);
  if (!problem) return std::nullopt;
  // Length 0 stands for a sequence cut off by the end of the input, so there is no byte count to
  // report.
  if (problem->length == 0) {
    return "incomplete utf-8 byte sequence from index " + std::to_string(problem->index);
  }
  return "invalid utf-8 sequence of " + std::to_string(problem->length) + " bytes from index " +
         std::to_string(problem->index);
}

}  // namespace quillet::store
