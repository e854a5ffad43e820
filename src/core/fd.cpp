/*
 * Drains a byte view into a descriptor by repeated write calls.
 */
#include "core/fd.h"

#include <cerrno>

namespace quillet {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // If 3 of 10 bytes went out, the next pass sends 7.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace quillet
