#pragma once

#include <string_view>

namespace quillet::shell {

// What a page asks the host for through WebKit's permission requests.
enum class PagePermission {
  // Reading the system clipboard with the asynchronous clipboard interface; without it,
  // another application's text is refused to the page even on a click.
  kClipboard,
  // Any other kind (camera, notifications, location, ...).
  kOther,
};

// Whether the host grants the permission to the page at `page_uri`: only the clipboard, and
// only to the app's own pages. Everything else keeps WebKit's own answer (refused).
bool grants_page_permission(PagePermission kind, std::string_view page_uri);

}  // namespace quillet::shell
