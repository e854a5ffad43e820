/*
 * Takes one JSON message through parsing, the key check and the choice of a handler to an answer.
 * The key is checked before the command name is read, and handler exceptions become failure
 * answers. Reply sends at most once, and one dropped unsent sends a failure, so the caller is not
 * left waiting.
 */
#include "lib/bridge_dispatch.h"

#include <exception>

#include "shell/shell_ops.h"

namespace quillet {

Reply::Reply(Send send) : send_(std::move(send)) {}
// A moved-from std::function may still hold its target, so it is emptied by hand; otherwise the
// source's destructor could send kNoAnswer as well.
Reply::Reply(Reply&& other) noexcept : send_(std::move(other.send_)) { other.send_ = nullptr; }
Reply& Reply::operator=(Reply&& other) noexcept {
  if (this != &other) {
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
  // Taken out before the call, so a second answer, even one made from inside send, does nothing.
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

}  // namespace

BridgeDispatcher::BridgeDispatcher(std::string invoke_key, CommandBodies& bodies, shell::ShellOperations& shell,
                                   TaskRunner& tasks)
    : key_(std::move(invoke_key)), bodies_(bodies), shell_(shell), tasks_(tasks) {}

void BridgeDispatcher::handle(const std::string& window, std::string_view message_json, Reply reply) {
  json message = json::parse(message_json, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return reply(failure(kMalformed));
  auto key = message.find("key");
  if (key == message.end() || !key->is_string() || !same_key(key->get_ref<const std::string&>(), key_)) {
    return reply(failure(kBadKey));
  }
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return reply(failure(kMalformed));
  Call call{cmd->get<std::string>(), json::object(), window};
  // Missing or null args leave the empty object; any other JSON type is passed on unchecked.
  if (auto args = message.find("args"); args != message.end() && !args->is_null()) call.args = std::move(*args);

  if (call.name.find('|') != std::string::npos) {
    return reply(run_guarded([&] { return shell_.call(call.window, call.name, call.args); }));
  }
  const CommandSpec* spec = find_command(call.name);
  if (!spec) return reply(failure(command_not_found(call.name)));
  if (spec->runs == Runs::Sync) {
    return reply(run_guarded([&] { return spec->run(call, bodies_); }));
  }
  // std::function needs a copyable task: the reply travels in a shared owner.
  auto owned = std::make_shared<Reply>(std::move(reply));
  // The task holds only a pointer to spec and a reference to the bodies, so both must outlive it.
  // If the runner drops the task unrun, the last owner of the reply answers kNoAnswer.
  tasks_.run([spec, call = std::move(call), owned, &bodies = bodies_] {
    (*owned)(run_guarded([&] { return spec->run(call, bodies); }));
  });
}

}  // namespace quillet
