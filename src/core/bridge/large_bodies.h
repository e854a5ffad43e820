#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// The command of a bridge message from the start of its JSON text, when the page's script put it
// there ({"key":…,"cmd":…,…}): a large body can be refused while it is still arriving. Nothing
// when the text read so far names no command at the top level.
std::optional<std::string> leading_command(std::string_view message_start);

// Lets one holder at a time on: a body past the main thread's size goes on arriving only while it
// holds the pass, so however many the pages send, one large message at a time is held. The pass
// goes back when the last copy of its token is dropped (from any thread); the next waiter, in the
// order they came, then gets it through `resume`, which runs the waiter where it must run. A
// token that holds the pass tests true, an empty one false.
class OneAtATime {
 public:
  using Token = std::shared_ptr<void>;
  using Resume = std::function<void(std::function<void()>)>;
  explicit OneAtATime(Resume resume) : state_(std::make_shared<State>(std::move(resume))) {}

  // Calls `go` with the token at once when the pass is free, else once it comes back.
  void enter(std::function<void(Token)> go);

  bool busy() const;
  std::size_t waiting() const;

 private:
  struct State {
    explicit State(Resume r) : resume(std::move(r)) {}
    Resume resume;
    mutable std::mutex mutex;
    bool held = false;
    std::deque<std::function<void(Token)>> queue;
  };
  static Token token(const std::shared_ptr<State>& state);
  std::shared_ptr<State> state_;
};

}  // namespace quillet
