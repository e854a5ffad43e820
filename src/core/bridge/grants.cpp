/*
 * Decides which window may call which shell operation, from one constant table of names and window
 * masks. is_shell_operation asks only whether a name is listed, while is_granted also needs the
 * bit of the calling window in that entry's mask, so a caller can tell an unknown operation from a
 * refused one. An unlisted name and an unknown window label both end in a refusal. Nothing here
 * changes at run time.
 */
#include "core/bridge/grants.h"

#include <algorithm>
#include <array>

namespace quillet::shell {
namespace {

// One bit per window, so that masks combine with | and are tested with &. A further window needs
// the next free power of two, 8, and a place in kAll if it is to share the common operations.
enum : unsigned { kMain = 1, kQuick = 2, kPreview = 4, kAll = kMain | kQuick | kPreview };

struct Grant {
  std::string_view name;
  unsigned windows;
};

// Names match exactly, including case. The first entry with a name counts, so a second one for the
// same name would not widen its grant.
constexpr std::array kGrants{
    Grant{"app|version", kAll},
    Grant{"app|name", kAll},
    Grant{"app|identifier", kAll},
    Grant{"event|listen", kAll},
    Grant{"event|unlisten", kAll},
    Grant{"event|emit", kAll},
    Grant{"event|emit_to", kAll},
    Grant{"path|resolve_directory", kAll},
    Grant{"window|hide", kAll},
    Grant{"window|is_visible", kAll},
    Grant{"window|is_focused", kAll},
    Grant{"window|is_maximized", kAll},
    Grant{"window|is_minimized", kAll},
    Grant{"window|title", kAll},
    Grant{"window|theme", kAll},
    Grant{"window|scale_factor", kAll},
    Grant{"window|inner_size", kAll},
    Grant{"window|outer_size", kAll},
    Grant{"window|inner_position", kAll},
    Grant{"window|outer_position", kAll},
    Grant{"window|toggle_maximize", kAll},
    Grant{"window|show", kMain},
    Grant{"window|set_focus", kMain},
    Grant{"window|start_dragging", kMain},
    Grant{"window|set_theme", kMain | kQuick},
    Grant{"webview|set_zoom", kMain | kQuick},
    Grant{"fs|exists", kMain | kQuick},
    Grant{"fs|mkdir", kMain | kQuick},
    Grant{"fs|read_text_file", kMain | kQuick},
    Grant{"fs|rename", kMain | kQuick},
    Grant{"fs|write_text_file", kMain | kQuick},
    // Windows that write notes through a temporary file also clear it away when the write fails.
    Grant{"fs|remove", kMain | kQuick},
    Grant{"notes|read", kMain | kQuick},
    Grant{"notes|write", kMain | kQuick},
    Grant{"notes|rename_note", kMain},
    Grant{"notes|trash_note", kMain},
    Grant{"notes|create_group", kMain},
    Grant{"notes|rename_group", kMain},
    Grant{"notes|trash_group", kMain},
    Grant{"notes|list_trash", kMain},
    Grant{"notes|restore", kMain},
    Grant{"fs|read_file", kMain | kPreview},
    Grant{"fs|read_dir", kMain},
    Grant{"fs|write_file", kMain},
    Grant{"opener|open_path", kMain | kPreview},
    Grant{"opener|open_url", kMain},
    Grant{"opener|reveal_item", kMain},
    Grant{"deep_link|get_current", kMain},
    Grant{"process|restart", kMain},
    Grant{"updater|check", kMain},
    Grant{"updater|install", kMain},
};

// The pointer leads into the constant table and stays valid for the whole run; null means the name
// is not listed.
const Grant* find(std::string_view name) {
  auto it =
      std::find_if(kGrants.begin(), kGrants.end(), [&](const Grant& g) { return g.name == name; });
  return it == kGrants.end() ? nullptr : &*it;
}

// 0 shares no bit with any mask, so an unknown label is refused everything without a case of its
// own.
unsigned window_bit(std::string_view window) {
  if (window == "main") return kMain;
  if (window == "quick") return kQuick;
  if (window == "preview") return kPreview;
  return 0;
}

}  // namespace

bool is_shell_operation(std::string_view name) { return find(name) != nullptr; }

// "fs|read_file" has the mask 1 | 4 = 5: "preview" gives 5 & 4 = 4 and is granted, "quick" gives 5
// & 2 = 0 and is refused.
bool is_granted(std::string_view window, std::string_view name) {
  const Grant* grant = find(name);
  return grant && (grant->windows & window_bit(window)) != 0;
}

}  // namespace quillet::shell
