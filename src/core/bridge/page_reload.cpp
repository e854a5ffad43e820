#include "core/bridge/page_reload.h"

#include <algorithm>

#include "core/bridge/file_scope.h"

namespace quillet::shell {

std::optional<std::string> reload_address(std::string_view current) {
  if (!is_navigation_allowed(current)) return std::nullopt;
  std::string address(current.substr(0, current.find('#')));
  const auto query = address.find('?');
  if (query != std::string::npos) {
    std::string_view rest = std::string_view(address).substr(query + 1);
    // Already marked by an earlier reload: keep the address as it is.
    for (std::size_t start = 0; start <= rest.size();) {
      auto end = rest.find('&', start);
      if (end == std::string_view::npos) end = rest.size();
      const auto field = rest.substr(start, end - start);
      if (field.substr(0, field.find('=')) == kReloadedParam) return address;
      start = end + 1;
    }
  }
  address += query == std::string::npos ? '?' : '&';
  address += kReloadedParam;
  return address;
}

std::chrono::seconds ReloadPacing::next(Clock::time_point now) {
  if (!last_ || now - *last_ > kQuiet) {
    pause_ = std::chrono::seconds(0);
  } else {
    pause_ = pause_.count() == 0 ? kFirstPause : std::min(pause_ * 2, kLongestPause);
  }
  // Measured from the reload, so a page that dies soon after each (late) reload keeps its pause.
  last_ = now + pause_;
  return pause_;
}

}  // namespace quillet::shell
