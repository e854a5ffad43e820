#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/google/callback_request.h"
#include "core/result.h"

namespace quillet::google {

struct ListenerTimes {
  // No callback within this time: the attempt ends with "timeout".
  std::chrono::milliseconds life = std::chrono::seconds(300);
  // Silence on a connection this long closes it without an answer.
  std::chrono::milliseconds read_timeout = std::chrono::seconds(5);
  // A client that trickles bytes cannot hold the listener longer than this.
  std::chrono::milliseconds connection_limit = std::chrono::seconds(10);
  // How often the waiting listener looks for a connection, its end and a newer attempt.
  std::chrono::milliseconds poll = std::chrono::milliseconds(150);
};

inline const std::vector<std::uint16_t> kSignInPorts = {47213, 47214, 47215};

// The app's sign-in listeners on 127.0.0.1. Only the newest attempt counts: listening again
// ends the earlier listeners without a word, and their late results are not delivered.
class CallbackListeners {
 public:
  // Called on the listener's thread, once per attempt that is still the newest: the payload of
  // the callback, or the timeout.
  using Deliver = std::function<void(std::uint64_t attempt, const GoogleCodePayload&)>;

  CallbackListeners();

  // Binds the first free port of `ports` and serves the callback on a thread of its own;
  // answers the port at once. "all sign-in ports are busy" when none is free.
  Result<std::uint16_t> listen(std::string title, std::string text, Deliver deliver,
                               const std::vector<std::uint16_t>& ports = kSignInPorts,
                               ListenerTimes times = {});

  // Whether `attempt` is the newest one still (a payload of an older one is to be dropped).
  bool is_current(std::uint64_t attempt) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace quillet::google
