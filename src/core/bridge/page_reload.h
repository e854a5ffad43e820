#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::shell {

// The query parameter a page is reloaded with after its web process died, so that it can tell
// the user once (the notes window does).
inline constexpr std::string_view kReloadedParam = "reloaded";

// The address to load a window's page again after a crash: its own address with the marker
// added once; nothing when the address is not one of the app's pages.
std::optional<std::string> reload_address(std::string_view current);

// When to reload a page whose process died: at once, unless it died shortly before as well. A
// page that takes its process down as soon as it loads (a note that crashes it on opening) must
// not spin the machine; it is retried after a pause that grows with each quick repetition.
class ReloadPacing {
 public:
  using Clock = std::chrono::steady_clock;
  // A crash this long after the previous reload starts afresh.
  static constexpr std::chrono::seconds kQuiet{30};
  static constexpr std::chrono::seconds kFirstPause{2};
  static constexpr std::chrono::seconds kLongestPause{60};

  // The wait before the reload of a crash at `now`.
  std::chrono::seconds next(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_;
  std::chrono::seconds pause_{0};
};

}  // namespace quillet::shell
