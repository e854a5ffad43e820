/*
 * Takes a page's message through its checks to the thread where its call belongs, and carries the
 * outcome back through a move-only Reply. Large messages and file operations go to `files_`,
 * worker shell operations to `tasks_`, and table commands where their spec says; the rest run at
 * once on the calling thread. A main-thread command may take an answer function and answer later,
 * and until then `held_` makes further main-thread calls queue in `waiting_`. That state has no
 * lock, so a held call must be answered on the main thread.
 */
#include "core/bridge/bridge_dispatch.h"

#include <glib.h>

#include <exception>
#include <memory>
#include <utility>

#include "core/bridge/shell_ops.h"
#include "core/json_limits.h"

namespace quillet {

Reply::Reply(Send send) : send_(std::move(send)) {}
// A moved-from std::function has an unspecified state, so it is emptied by hand; otherwise both
// replies could seem unanswered.
Reply::Reply(Reply&& other) noexcept : send_(std::move(other.send_)) { other.send_ = nullptr; }
Reply& Reply::operator=(Reply&& other) noexcept {
  if (this != &other) {
    // The call this reply still owes an answer gets its failure before the other's channel
    // replaces it.
    if (send_) (*this)(failure(kNoAnswer));
    send_ = std::move(other.send_);
    other.send_ = nullptr;
  }
  return *this;
}
Reply::~Reply() {
  if (send_) (*this)(failure(kNoAnswer));
}

void Reply::operator()(const Outcome& outcome) {
  if (!send_) return;
  // The channel is emptied before it is called, so a send that reaches this reply again finds it
  // answered.
  Send send = std::move(send_);
  send_ = nullptr;
  send(envelope_text(outcome));
}

Outcome run_guarded(const std::function<Outcome()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return failure(e.what());
  } catch (...) {
    return failure("the command failed");
  }
}

namespace {

bool same_key(std::string_view a, std::string_view b) {
  // Compared in full whatever the first difference, so timing tells nothing about the key.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The call a message asks for, or the failure that answers it.
struct Parsed {
  // Empty when the message was refused; `error` has a meaning only then.
  std::optional<Call> call;
  std::string error;
};

// Uses nothing but its arguments, so the main thread and the file runner can both call it. The key
// is checked before the command name, so a message with a wrong key and no `cmd` answers kBadKey.
Parsed parse_message(const std::string& window, std::string_view text, const std::string& key) {
  switch (check_json_bounds(text, {BridgeDispatcher::kMaxMessageBytes, kMaxJsonDepth})) {
    case JsonBound::TooLarge:
      return {std::nullopt, BridgeDispatcher::kTooLarge};
    case JsonBound::TooDeep:
      return {std::nullopt, BridgeDispatcher::kTooDeep};
    case JsonBound::Within:
      break;
  }
  // The last argument turns exceptions off: bad JSON comes back as a discarded value.
  json message = json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object())
    return {std::nullopt, BridgeDispatcher::kMalformed};
  auto found = message.find("key");
  if (found == message.end() || !found->is_string() ||
      !same_key(found->get_ref<const std::string&>(), key)) {
    return {std::nullopt, BridgeDispatcher::kBadKey};
  }
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string())
    return {std::nullopt, BridgeDispatcher::kMalformed};
  // Absent or null arguments become an empty object. Other non-object values pass through as they
  // are, so later code cannot assume an object.
  Call call{cmd->get<std::string>(), json::object(), window, {}};
  if (auto args = message.find("args"); args != message.end() && !args->is_null())
    call.args = std::move(*args);
  return {std::move(call), {}};
}

}  // namespace

bool BridgeDispatcher::is_file_operation(std::string_view name) {
  // The bar is part of each prefix, so the command "scan_notes" or a name like "notes_x" does not
  // match.
  return name.starts_with("fs|") || name.starts_with("notes|") || name.starts_with("attachments|");
}

BridgeDispatcher::BridgeDispatcher(std::string invoke_key, CommandBodies& bodies,
                                   shell::ShellOperations& shell, TaskRunner& tasks,
                                   TaskRunner& files)
    : key_(std::move(invoke_key)), bodies_(bodies), shell_(shell), tasks_(tasks), files_(files) {}

void BridgeDispatcher::handle(const std::string& window, std::string_view message_json,
                              Reply reply) {
  if (message_json.size() > kMaxMessageBytes) return reply(failure(kTooLarge));
  if (message_json.size() > kMainThreadMessageBytes) {
    // Parsed where it runs; the text is copied once, as the caller's goes away.
    auto owned = std::make_shared<Reply>(std::move(reply));
    // The task copies the window, text and key, so it needs neither the caller's buffers nor the
    // dispatcher. The shell operations are held by reference and must outlive every queued task.
    files_.run([window, text = std::string(message_json), owned, key = key_, &shell = shell_] {
      (*owned)(run_guarded([&] {
        Parsed parsed = parse_message(window, text, key);
        if (!parsed.call) return failure(parsed.error);
        const Call& call = *parsed.call;
        // The name is known only after parsing, so this refusal comes from the file runner too.
        if (!is_file_operation(call.name)) return failure(kLargeNotAFile);
        return shell.call(call.window, call.name, call.args);
      }));
    });
    return;
  }
  Parsed parsed = parse_message(window, message_json, key_);
  if (!parsed.call) return reply(failure(parsed.error));
  Call call = std::move(*parsed.call);

  if (is_file_operation(call.name)) {
    auto owned = std::make_shared<Reply>(std::move(reply));
    files_.run([call = std::move(call), owned, &shell = shell_] {
      (*owned)(run_guarded([&] { return shell.call(call.window, call.name, call.args); }));
    });
    return;
  }
  if (const auto* operation = shell::find_shell_operation(call.name);
      operation && operation->on_worker) {
    auto owned = std::make_shared<Reply>(std::move(reply));
    tasks_.run([call = std::move(call), owned, &shell = shell_] {
      (*owned)(run_guarded([&] { return shell.call(call.window, call.name, call.args); }));
    });
    return;
  }
  // Any name with a bar that is left goes to the shell operations with a null spec, even one that
  // find_shell_operation does not know. Only names without a bar can end in command_not_found.
  if (call.name.find('|') != std::string::npos)
    return run_on_main(nullptr, std::move(call), std::move(reply));
  const CommandSpec* spec = find_command(call.name);
  if (!spec) return reply(failure(command_not_found(call.name)));
  if (spec->runs == Runs::Sync) return run_on_main(spec, std::move(call), std::move(reply));
  // std::function needs a copyable task: the reply travels in a shared owner.
  auto owned = std::make_shared<Reply>(std::move(reply));
  (spec->runs == Runs::InOrder ? files_ : tasks_)
      .run([spec, call = std::move(call), owned, &bodies = bodies_] {
        (*owned)(run_guarded([&] { return spec->run(call, bodies); }));
      });
}

void BridgeDispatcher::handle_with_body(const std::string& window, std::string message_json,
                                        std::string text, Reply reply) {
  // The two limits differ because the message holds just the small arguments, while the text may
  // be as large as a whole message elsewhere.
  if (message_json.size() > kMainThreadMessageBytes || text.size() > kMaxMessageBytes)
    return reply(failure(kTooLarge));
  auto owned = std::make_shared<Reply>(std::move(reply));
  files_.run([window, message = std::move(message_json), text = std::move(text), owned, key = key_,
              &shell = shell_]() mutable {
    (*owned)(run_guarded([&] {
      Parsed parsed = parse_message(window, message, key);
      if (!parsed.call) return failure(parsed.error);
      Call& call = *parsed.call;
      if (!is_file_operation(call.name)) return failure(kLargeNotAFile);
      // parse_message keeps only the call, so the envelope is parsed again for `body`. It cannot
      // be discarded here, as the same text has just parsed.
      json envelope = json::parse(message, nullptr, false);
      auto name = envelope.find("body");
      // The argument named by `body` must not already be in `args`, so the text never overwrites a
      // value. The text skipped the JSON parser, so its UTF-8 is checked here.
      if (name == envelope.end() || !name->is_string() || !call.args.is_object() ||
          call.args.contains(name->get_ref<const std::string&>()) ||
          !g_utf8_validate_len(text.data(), text.size(), nullptr)) {
        return failure(kBadBody);
      }
      call.args[name->get<std::string>()] = std::move(text);
      return shell.call(call.window, call.name, call.args);
    }));
  });
}

// The reply of a call that answers later. The queue behind it moves on once it has answered, or
// once its answer function is dropped unanswered (the reply then reports that first).
class BridgeDispatcher::Hold {
 public:
  Hold(BridgeDispatcher& d, Reply reply) : d_(d), alive_(d.alive_), reply_(std::move(reply)) {}
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  // Does nothing after a real answer; otherwise it reports the failure and lets the queue move on.
  ~Hold() { answer(failure(Reply::kNoAnswer)); }
  void answer(const Outcome& outcome) {
    if (reply_.answered()) return;
    reply_(outcome);
    // The reply goes out first, then the next waiting call starts. If the dispatcher is gone, the
    // answer is still sent but `d_` is not touched.
    if (!alive_.expired()) d_.release();
  }

 private:
  BridgeDispatcher& d_;
  std::weak_ptr<bool> alive_;
  Reply reply_;
};

void BridgeDispatcher::run_on_main(const CommandSpec* spec, Call call, Reply reply) {
  // Shell operations wait here as well, so main-thread calls keep their arrival order behind a
  // held one. Calls on the runners are not held back.
  if (held_) {
    waiting_.push_back({spec, std::move(call), std::move(reply)});
    return;
  }
  if (!spec)
    return reply(run_guarded([&] { return shell_.call(call.window, call.name, call.args); }));
  // What `answer_later` works on. It owns everything it touches, so a copy of the function that
  // outlives the body is harmless: once the body has returned, asking for the answer function
  // gives one that drops its answer (the call was answered with the body's return value).
  struct Later {
    Reply reply;
    std::shared_ptr<Hold> hold;
    bool open = true;
  };
  auto later = std::make_shared<Later>(Later{std::move(reply), nullptr, true});
  call.answer_later = [this, later]() -> AnswerLater {
    if (!later->open) return [](const Outcome&) {};
    // The first request moves the reply into a Hold and closes the queue; later requests in the
    // same body share that Hold, so only the first answer counts.
    if (!later->hold) {
      held_ = true;
      later->hold = std::make_shared<Hold>(*this, std::move(later->reply));
    }
    return [hold = later->hold](const Outcome& outcome) { hold->answer(outcome); };
  };
  Outcome outcome = run_guarded([&] { return spec->run(call, bodies_); });
  later->open = false;
  // From here the answer functions the body took own the held reply alone.
  const bool answers_later = later->hold != nullptr;
  // If the body kept no answer function, this drops the last owner, and the Hold answers kNoAnswer
  // and releases the queue. The body's return value, or the failure from its exception, is ignored
  // once a Hold exists.
  later->hold.reset();
  if (!answers_later) later->reply(outcome);
}

void BridgeDispatcher::release() {
  held_ = false;
  // A call started here may hold the queue again, which ends the loop. With A, B and C waiting and
  // A answering later, B and C stay queued until A's answer calls release() again.
  while (!held_ && !waiting_.empty()) {
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    run_on_main(next.spec, std::move(next.call), std::move(next.reply));
  }
}

}  // namespace quillet
