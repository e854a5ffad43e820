/*
 * Reads the requested bytes from getrandom and spells them as hex, so the text is twice as long as
 * `bytes`.
 */
#include "core/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace quillet {

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> data(bytes);
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = getrandom(data.data() + got, bytes - got, 0);
    // A signal may interrupt the wait before any byte arrives; that is no failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fputs("quillet: no random source\n", stderr);
      std::abort();
    }
    // getrandom may deliver fewer bytes than asked for, so the next call continues behind them.
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : data) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace quillet
