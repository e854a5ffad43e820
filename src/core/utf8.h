#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// Where bytes stop being UTF-8: the index where the valid prefix ends, and how many bytes of
// the broken sequence were looked at (0 when the data ends inside a sequence).
struct Utf8Problem {
  std::size_t index = 0;
  std::size_t length = 0;
};
std::optional<Utf8Problem> first_utf8_problem(std::string_view bytes);

// The bytes as UTF-8, each broken sequence replaced by one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace quillet
