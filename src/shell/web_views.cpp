/*
 * Keeps a map from window label to web view, holds back a page's URI until its load is asked for,
 * and waits for a page's editor-ready mark. The map stores plain pointers without a lock, and a
 * weak reference on each registered view takes its entry out when the view goes. A held-back URI
 * lives on the view itself, so it is freed with the view if it is never loaded.
 */
#include "shell/web_views.h"

#include <cstdio>
#include <map>
#include <memory>

#include "shell/gobject_ptr.h"
#include "shell/guard.h"

namespace quillet::shell {
namespace {

constexpr const char* kDeferredPage = "quillet-deferred-page";

std::map<std::string, WebKitWebView*>& views() {
  static std::map<std::string, WebKitWebView*> map;
  return map;
}

// Resolves with the time of the page's editor-ready mark, waiting for it up to `timeout` ms; null
// when the time runs out. The page's own script sets the mark (and the event of the same name).
constexpr const char* kEditorReadyScript = R"JS(
const name = "quillet-editor-ready";
const at = () => performance.timeOrigin + performance.getEntriesByName(name)[0].startTime;
if (performance.getEntriesByName(name).length) return at();
return new Promise((resolve) => {
  addEventListener(name, () => resolve(at()), { once: true });
  setTimeout(() => resolve(null), timeout);
});
)JS";

using ReadyCallback = std::function<void(std::optional<double>)>;

// Owns the heap copy of the callback made in `when_editor_ready`, so it is freed on every path.
void on_editor_ready(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ReadyCallback> done(static_cast<ReadyCallback*>(data));
  guarded("editor ready", [&] {
    GErrorOut error;
    GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), result, error.out()));
    // When the script's timeout wins it returns null, which is a value but not a number: `done`
    // gets nothing and no error is logged.
    if (value && jsc_value_is_number(value.get())) {
      (*done)(jsc_value_to_double(value.get()));
    } else {
      if (error) std::fprintf(stderr, "quillet: editor-ready wait failed: %s\n", error.message());
      (*done)(std::nullopt);
    }
  });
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
        // The pointer is compared because a label may have been registered again. If "main" went
        // from view A to view B, the end of A finds B here and must leave it.
        if (it != views().end() && G_OBJECT(it->second) == gone) views().erase(it);
        delete label_copy;
      },
      new std::string(label));
}

WebKitWebView* find_web_view(const std::string& label) {
  auto it = views().find(label);
  return it == views().end() ? nullptr : it->second;
}

std::string label_of_web_view(WebKitWebView* view) {
  for (const auto& [label, known] : views()) {
    if (known == view) return label;
  }
  return {};
}

void defer_page(WebKitWebView* view, const std::string& uri) {
  // Deferring again replaces the earlier URI, and g_free releases the old copy.
  g_object_set_data_full(G_OBJECT(view), kDeferredPage, g_strdup(uri.c_str()), g_free);
}

bool has_deferred_page(WebKitWebView* view) {
  return g_object_get_data(G_OBJECT(view), kDeferredPage) != nullptr;
}

void load_deferred_page(WebKitWebView* view) {
  // Stealing clears the slot without running g_free, so `has_deferred_page` is already false when
  // the load starts, and the copy is freed here.
  auto* uri = static_cast<char*>(g_object_steal_data(G_OBJECT(view), kDeferredPage));
  if (!uri) return;
  webkit_web_view_load_uri(view, uri);
  g_free(uri);
}

void when_editor_ready(WebKitWebView* view, int timeout_ms,
                       std::function<void(std::optional<double> at)> done) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  // The key is the name under which the script reads its `timeout` variable.
  g_variant_builder_add(&args, "{sv}", "timeout", g_variant_new_double(timeout_ms));
  webkit_web_view_call_async_javascript_function(
      view, kEditorReadyScript, -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr,
      on_editor_ready, new ReadyCallback(std::move(done)));
}

}  // namespace quillet::shell
