/*
 * Routes named events to the subscriptions of the windows' pages and parks an event for a window
 * in which nothing has subscribed to its name. A window takes part only once add_window has made
 * its entry: before that, listen stores nothing for it and emit passes it by. Afterwards emit
 * calls deliver_ for the subscriptions it reaches, and listen hands parked events to the new
 * subscription in the same way, before it returns. Subscription ids come from one counter shared
 * by the windows.
 */
#include "core/bridge/event_hub.h"

#include <algorithm>

namespace quillet::shell {

EventHub::EventHub(Deliver deliver) : deliver_(std::move(deliver)) {}

bool EventHub::is_valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

// The lookup creates an empty entry and leaves an existing one as it is, so a repeated call loses
// neither subscriptions nor held events.
void EventHub::add_window(const std::string& window) { windows_[window]; }

bool EventHub::reaches(const Subscription& s, const std::string& event,
                       const std::optional<std::string>& to) const {
  if (s.event != event) return false;
  // A subscription with a target only hears events that were sent to that label (an event for
  // every window is sent to it too).
  return !s.target || !to || *s.target == *to;
}

std::optional<std::uint64_t> EventHub::listen(const std::string& window, const std::string& event,
                                              std::optional<std::string> target) {
  auto it = windows_.find(window);
  if (it != windows_.end() && it->second.subscriptions.size() >= kMaxListenersPerWindow)
    return std::nullopt;
  // An unknown window uses up an id too: its caller gets a number that no delivery will carry.
  const std::uint64_t id = next_id_++;
  if (it == windows_.end()) return id;
  Window& w = it->second;
  w.subscriptions.push_back({id, event, std::move(target)});
  const Subscription& s = w.subscriptions.back();
  // Hand over what waited for a first listener, in the order it was sent.
  std::vector<Held> now;
  for (auto h = w.held.begin(); h != w.held.end();) {
    if (reaches(s, h->event, h->to)) {
      // Must come before the move below, which leaves the size of payload_json unspecified.
      w.held_bytes -= h->payload_json.size();
      now.push_back(std::move(*h));
      h = w.held.erase(h);
    } else {
      ++h;
    }
  }
  // Delivered only after the loop, from a local list: deliver_ may run page code that calls back
  // into the hub, which would invalidate `h` and `s`.
  for (const auto& h : now) deliver_(window, id, h.payload_json);
  return id;
}

void EventHub::unlisten(const std::string& window, std::uint64_t id) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  auto& subs = it->second.subscriptions;
  subs.erase(
      std::remove_if(subs.begin(), subs.end(), [&](const Subscription& s) { return s.id == id; }),
      subs.end());
}

void EventHub::emit(const std::string& event, const std::string& payload_json,
                    const std::optional<std::string>& to) {
  for (auto& [label, w] : windows_) {
    if (to && *to != label) continue;
    // Copy the ids first: delivery may run page code that changes the subscriptions.
    std::vector<std::uint64_t> ids;
    // Set by the name alone, whatever the target. An event sent to "main", where the only
    // subscription to that name has the target "quick", is therefore neither delivered nor held.
    bool named = false;
    for (const auto& s : w.subscriptions) {
      if (s.event == event) named = true;
      if (reaches(s, event, to)) ids.push_back(s.id);
    }
    if (!named) {
      // An event larger than all that may wait is dropped itself rather than clearing the rest.
      if (payload_json.size() > kMaxHeldBytesPerWindow) continue;
      // With 3 MiB held and a payload of 2 MiB, the oldest go until at most 2 MiB remain. The loop
      // ends at the latest with an empty queue, since the payload alone fits.
      while (!w.held.empty() && (w.held.size() >= kMaxHeldPerWindow ||
                                 w.held_bytes + payload_json.size() > kMaxHeldBytesPerWindow)) {
        w.held_bytes -= w.held.front().payload_json.size();
        w.held.pop_front();
      }
      w.held.push_back({event, payload_json, to});
      w.held_bytes += payload_json.size();
      continue;
    }
    for (auto id : ids) deliver_(label, id, payload_json);
  }
}

// next_id_ runs on, so an id left over from the old page can't name a subscription of the new one.
void EventHub::reset_window(const std::string& window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  it->second.subscriptions.clear();
}

std::size_t EventHub::held_count(const std::string& window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? 0 : it->second.held.size();
}

std::size_t EventHub::held_bytes(const std::string& window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? 0 : it->second.held_bytes;
}

std::size_t EventHub::listener_count(const std::string& window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? 0 : it->second.subscriptions.size();
}

}  // namespace quillet::shell
