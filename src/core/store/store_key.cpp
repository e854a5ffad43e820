#include "core/store/store_key.h"

namespace quillet::store {
namespace {

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

bool is_store_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeyBytes || !ascii_letter(key[0])) return false;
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
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  // Each failure names the index where the valid prefix ends and how many bytes of the broken
  // sequence were looked at before it went wrong; a sequence cut by the end of the data is
  // "incomplete" instead.
  const auto invalid = [&](std::size_t len) {
    return "invalid utf-8 sequence of " + std::to_string(len) + " bytes from index " +
           std::to_string(i);
  };
  const auto incomplete = [&] {
    return "incomplete utf-8 byte sequence from index " + std::to_string(i);
  };
  while (i < n) {
    const unsigned char first = at(i);
    if (first < 0x80) {
      ++i;
      continue;
    }
    std::size_t width = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (first >= 0xC2 && first <= 0xDF) {
      width = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
      width = 3;
      if (first == 0xE0) low = 0xA0;   // no overlong forms
      if (first == 0xED) high = 0x9F;  // no surrogates
    } else if (first >= 0xF0 && first <= 0xF4) {
      width = 4;
      if (first == 0xF0) low = 0x90;
      if (first == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return invalid(1);
    }
    if (i + 1 >= n) return incomplete();
    if (at(i + 1) < low || at(i + 1) > high) return invalid(1);
    for (std::size_t k = 2; k < width; ++k) {
      if (i + k >= n) return incomplete();
      if (!continuation(at(i + k))) return invalid(k);
    }
    i += width;
  }
  return std::nullopt;
}

}  // namespace quillet::store
