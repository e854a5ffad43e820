#pragma once

#include <cstddef>
#include <string>

namespace quillet {

// Lower-case hex of `bytes` bytes from the system's random source (getrandom). The process
// ends when the system has none: a key or a name that others could guess is worse than no start.
std::string random_hex(std::size_t bytes);

}  // namespace quillet
