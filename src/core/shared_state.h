#pragma once

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace quillet {

// Whether this thread holds any shared state now; one flag for every type of state.
inline bool& shared_state_held() {
  static thread_local bool held = false;
  return held;
}

// A value behind its own mutex. A body reaches it only through `with`, which holds the lock for
// the body's length; taking a second shared state inside is a programming error that ends the
// process at once (no code path may hold two).
template <typename T>
class Shared {
 public:
  explicit Shared(T initial = T{}) : value_(std::move(initial)) {}

  template <typename F>
  auto with(F&& body) -> decltype(body(std::declval<T&>())) {
    if (shared_state_held()) {
      std::fputs("quillet: a shared state was taken while another one is held\n", stderr);
      std::abort();
    }
    std::lock_guard lock(mutex_);
    struct Mark {
      Mark() { shared_state_held() = true; }
      ~Mark() { shared_state_held() = false; }
    } mark;
    return body(value_);
  }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace quillet
