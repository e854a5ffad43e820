/*
 * Holds two independent helpers for large messages: one finds the command name in the first part
 * of a JSON text, the other lets one holder at a time proceed. leading_command runs a SAX parse
 * whose handler stops as soon as the name is known. OneAtATime keeps its flag and its queue in a
 * State that the tokens share, and the deleter of a token passes the turn on. A token may
 * therefore outlive the object that issued it.
 */
#include "core/bridge/large_bodies.h"

#include <nlohmann/json.hpp>

namespace quillet {
namespace {

using json = nlohmann::json;

// Reads events until the top-level "cmd" member's value, then stops the parse.
struct CommandFinder : nlohmann::json_sax<json> {
  // 1 directly inside the message's own object, more inside nested objects and arrays.
  int depth = 0;
  // True only between a top-level "cmd" key and what follows it; an opening object or array clears
  // it, so strings nested in there don't count.
  bool next_is_command = false;
  std::optional<std::string> command;

  // Returning false stops the parser, so once the command is found the cut-off rest of the text is
  // never read.
  bool value(bool is_command_string, const std::string* text) {
    if (next_is_command && depth == 1 && is_command_string) command = *text;
    next_is_command = false;
    return !command;
  }
  bool null() override { return value(false, nullptr); }
  bool boolean(bool) override { return value(false, nullptr); }
  bool number_integer(number_integer_t) override { return value(false, nullptr); }
  bool number_unsigned(number_unsigned_t) override { return value(false, nullptr); }
  bool number_float(number_float_t, const string_t&) override { return value(false, nullptr); }
  bool string(string_t& s) override { return value(true, &s); }
  bool binary(binary_t&) override { return value(false, nullptr); }
  bool start_object(std::size_t) override {
    next_is_command = false;
    ++depth;
    return true;
  }
  // In {"args":{"cmd":"x"},"cmd":"y"} the first "cmd" is at depth 2 and is passed over, so the
  // result is "y".
  bool key(string_t& k) override {
    next_is_command = depth == 1 && k == "cmd";
    return true;
  }
  bool end_object() override {
    --depth;
    return depth > 0;
  }
  bool start_array(std::size_t) override {
    next_is_command = false;
    ++depth;
    // The message is an object; a top-level array is none.
    return depth > 1;
  }
  bool end_array() override {
    --depth;
    return true;
  }
  // A text that breaks off is an expected input: the parse ends without an exception, and a name
  // cut in the middle gives no command.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

}  // namespace

std::optional<std::string> leading_command(std::string_view message_start) {
  CommandFinder finder;
  (void)json::sax_parse(message_start.begin(), message_start.end(), &finder,
                        json::input_format_t::json, false);
  return finder.command;
}

OneAtATime::Token OneAtATime::token(const std::shared_ptr<State>& state) {
  // Dropping the last copy hands the pass on, or frees it. The token points at the state (which
  // it does not own) so that a held token tests true.
  return Token(static_cast<void*>(state.get()), [state](void*) {
    std::function<void(Token)> next;
    {
      std::lock_guard lock(state->mutex);
      if (state->queue.empty()) {
        state->held = false;
        return;
      }
      next = std::move(state->queue.front());
      state->queue.pop_front();
    }
    // Called with the mutex released, as the waiter may call enter or drop its token, and both
    // lock it again. `held` stays true during the handover, so a newcomer queues instead of
    // overtaking.
    state->resume([state, next = std::move(next)] { next(token(state)); });
  });
}

void OneAtATime::enter(std::function<void(Token)> go) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->held) {
      state_->queue.push_back(std::move(go));
      return;
    }
    state_->held = true;
  }
  // Also outside the lock: `go` may drop its token before it returns, and the deleter takes the
  // same mutex.
  go(token(state_));
}

bool OneAtATime::busy() const {
  std::lock_guard lock(state_->mutex);
  return state_->held;
}

std::size_t OneAtATime::waiting() const {
  std::lock_guard lock(state_->mutex);
  return state_->queue.size();
}

}  // namespace quillet
