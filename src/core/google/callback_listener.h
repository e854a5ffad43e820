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
  // A client that trickles bytes cannot hold its connection longer than this.
  std::chrono::milliseconds connection_limit = std::chrono::seconds(10);
};

inline const std::vector<std::uint16_t> kSignInPorts = {47213, 47214, 47215};

// The app's sign-in listeners on 127.0.0.1, served by GIO on the main context of the thread that
// calls `listen` (the app's main thread): connections are served side by side, so clients that
// trickle their bytes never delay the callback. Only the newest attempt counts: listening again
// ends the earlier listener at once (its port is free again), and its late results are not
// delivered. Every member is called on that thread; destroying the listeners ends them all.
class CallbackListeners {
 public:
  // Called on the listening thread's main context, once per attempt that is still the newest:
  // the payload of the callback, or the timeout.
  using Deliver = std::function<void(std::uint64_t attempt, const GoogleCodePayload&)>;

  CallbackListeners();
  ~CallbackListeners();
  CallbackListeners(const CallbackListeners&) = delete;
  CallbackListeners& operator=(const CallbackListeners&) = delete;

  // Binds the first free port of `ports` and serves the callback; answers the port at once.
  // "all sign-in ports are busy" when none is free.
  Result<std::uint16_t> listen(std::string title, std::string text, Deliver deliver,
                               const std::vector<std::uint16_t>& ports = kSignInPorts,
                               ListenerTimes times = {});

  // Whether `attempt` is the newest one still (a payload of an older one is to be dropped).
  bool is_current(std::uint64_t attempt) const;

  // Ends every listener and connection without a word (the app quitting).
  void stop();

 private:
  struct Attempt;
  struct Connection;
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace quillet::google
