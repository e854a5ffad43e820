#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::shell {

// The subscriptions of the windows' pages and the events on their way to them. Main thread
// only; no GTK. Delivery itself is the caller's: `deliver` gets the window, the subscription id
// and the payload as JSON text.
class EventHub {
 public:
  using Deliver = std::function<void(const std::string& window, std::uint64_t id,
                                     const std::string& payload_json)>;

  explicit EventHub(Deliver deliver);

  // A subscription of a page in `window`; `target` restricts it to events sent to that label.
  // Events sent to the window before anything there listened to their name are handed to the
  // first such subscription. Nothing when the window holds kMaxListenersPerWindow already.
  std::optional<std::uint64_t> listen(const std::string& window, const std::string& event,
                                      std::optional<std::string> target);
  void unlisten(const std::string& window, std::uint64_t id);

  // Sends to every window (`to` empty) or to the windows with that label.
  void emit(const std::string& event, const std::string& payload_json,
            const std::optional<std::string>& to = {});

  // The window's page is loading anew: its subscriptions go; held events wait for the new page.
  void reset_window(const std::string& window);

  // Windows that receive events; events for other labels are dropped.
  void add_window(const std::string& window);

  std::size_t held_count(const std::string& window) const;
  std::size_t held_bytes(const std::string& window) const;
  std::size_t listener_count(const std::string& window) const;

  // Names of events: letters, digits and "-", "/", ":", "_"; 1 to 256 characters.
  static bool is_valid_event_name(std::string_view name);

  // At most this many events, of at most this many payload bytes together, wait per window for
  // a first listener; the oldest go first. A window whose page never listens to some event must
  // not grow without bound.
  static constexpr std::size_t kMaxHeldPerWindow = 64;
  static constexpr std::size_t kMaxHeldBytesPerWindow = 4u << 20;
  // A page subscribes to a few dozen events; one that keeps subscribing without end is refused.
  static constexpr std::size_t kMaxListenersPerWindow = 1024;
  // The largest payload a page may send: events carry names and ids, not documents.
  static constexpr std::size_t kMaxPayloadBytes = 256u << 10;

 private:
  struct Subscription {
    std::uint64_t id;
    std::string event;
    std::optional<std::string> target;
  };
  struct Held {
    std::string event;
    std::string payload_json;
    std::optional<std::string> to;
  };
  struct Window {
    std::vector<Subscription> subscriptions;
    std::deque<Held> held;
    std::size_t held_bytes = 0;
  };
  bool reaches(const Subscription& s, const std::string& event,
               const std::optional<std::string>& to) const;

  Deliver deliver_;
  std::map<std::string, Window> windows_;
  std::uint64_t next_id_ = 1;
};

}  // namespace quillet::shell
