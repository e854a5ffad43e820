/*
 * Finds the first place where bytes break UTF-8, and builds repaired text from that. The repair
 * runs the scan again on what follows each broken sequence, so the reported length decides where
 * reading resumes.
 */
#include "core/utf8.h"

namespace quillet {

std::optional<Utf8Problem> first_utf8_problem(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char first = at(i);
    if (first < 0x80) {
      ++i;
      continue;
    }
    std::size_t width = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they fall through to the one-byte
    // problem below.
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
      return Utf8Problem{i, 1};
    }
    if (i + 1 >= n) return Utf8Problem{i, 0};
    if (at(i + 1) < low || at(i + 1) > high) return Utf8Problem{i, 1};
    for (std::size_t k = 2; k < width; ++k) {
      if (i + k >= n) return Utf8Problem{i, 0};
      // The k bytes before this one fitted and are skipped together; this one is read afresh. E2
      // 82 41 gives length 2, and the "A" survives.
      if ((at(i + k) & 0xC0) != 0x80) return Utf8Problem{i, k};
    }
    i += width;
  }
  return std::nullopt;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (auto problem = first_utf8_problem(bytes)) {
    out.append(bytes.substr(0, problem->index));
    out.append("\xEF\xBF\xBD");
    if (problem->length == 0) return out;  // cut off at the end
    bytes.remove_prefix(problem->index + problem->length);
  }
  out.append(bytes);
  return out;
}

}  // namespace quillet
