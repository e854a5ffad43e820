#include "shell/web_views.h"

#include <map>

namespace quillet::shell {
namespace {

std::map<std::string, WebKitWebView*>& views() {
  static std::map<std::string, WebKitWebView*> map;
  return map;
}

}  // namespace

void register_web_view(const std::string& label, WebKitWebView* view) {
  views()[label] = view;
  // Forget the view when it goes, so no lookup hands out a dangling pointer.
  g_object_weak_ref(
      G_OBJECT(view),
      [](gpointer data, GObject* gone) {
        auto* label_copy = static_cast<std::string*>(data);
        auto it = views().find(*label_copy);
        if (it != views().end() && G_OBJECT(it->second) == gone) views().erase(it);
        delete label_copy;
      },
      new std::string(label));
}

WebKitWebView* find_web_view(const std::string& label) {
  auto it = views().find(label);
  return it == views().end() ? nullptr : it->second;
}

}  // namespace quillet::shell
