#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace quillet::shell {

// Runs a C++ body inside a GLib callback. No exception may unwind through C frames: a
// throw here is a programming error, and the process ends at once with its text.
template <typename F>
auto guarded(const char* where, F&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillet: fatal error in %s: %s\n", where, e.what());
  } catch (...) {
    std::fprintf(stderr, "quillet: fatal error in %s\n", where);
  }
  std::abort();
}

}  // namespace quillet::shell
