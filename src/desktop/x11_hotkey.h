#pragma once

#include <functional>
#include <memory>

#include "core/desktop/hot_key.h"

namespace quillet::desktop {

// System-wide hot keys on X11: a passive grab of the key on the root window, with every
// combination of the lock modifiers (Caps Lock, Num Lock) so that they work whatever those
// locks are. Keys are looked up by their physical place, so a Russian first layout changes
// nothing. Main thread only; needs GDK's X11 display.
class X11HotKeys : public HotKeys {
 public:
  using Handler = std::function<void(const HotKey&, KeyState)>;

  explicit X11HotKeys(Handler handler);
  ~X11HotKeys() override;
  X11HotKeys(const X11HotKeys&) = delete;
  X11HotKeys& operator=(const X11HotKeys&) = delete;

  std::string add(const HotKey& key) override;
  std::string remove(const HotKey& key) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::desktop
