#include "shell/webkit_bridge.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/bridge/file_scope.h"
#include "core/bridge/page_permissions.h"
#include "core/bridge/page_reload.h"
#include "core/bridge/page_script.h"
#include "core/result.h"
#include "shell/file_chooser.h"
#include "shell/gobject_ptr.h"
#include "shell/guard.h"
#include "shell/main_thread.h"
#include "shell/web_views.h"

namespace quillet::shell {

namespace {

struct ViewData {
  WebBridge* bridge;
  BridgeDispatcher* dispatcher;
  EventHub* events;
  std::string label;
  ReloadPacing reloads;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  return guarded("bridge message", [&] {
    auto* view = static_cast<ViewData*>(data);
    // The page's own script sends a large message as a request's body, never here: a longer text
    // is refused by its length, before it is copied out of the script engine.
    if (jsc_value_is_string(value)) {
      GObjectPtr<JSCValue> length(jsc_value_object_get_property(value, "length"));
      if (length && jsc_value_is_number(length.get()) &&
          jsc_value_to_double(length.get()) >
              static_cast<double>(BridgeDispatcher::kMainThreadMessageBytes)) {
        GObjectPtr<JSCValue> refusal(jsc_value_new_string(
            jsc_value_get_context(value),
            envelope_text(failure(BridgeDispatcher::kTooLarge)).c_str()));
        webkit_script_message_reply_return_value(reply, refusal.get());
        return TRUE;
      }
    }
    // The page's own script sends the message as JSON text; anything else is turned into text
    // here and refused by the dispatcher when it is not a message.
    GCharPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value)
                                             : jsc_value_to_json(value, 0));
    JSCContext* context = static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value)));
    webkit_script_message_reply_ref(reply);
    Reply answer([context, reply](const std::string& envelope) {
      post_to_main([context, reply, envelope] {
        // The envelope travels as its JSON text and is parsed in the page: converting it to a
        // value here would cross the process boundary as a serialized object, which neither
        // keeps the answer's key order nor is cheap for large answers.
        GObjectPtr<JSCValue> result(jsc_value_new_string(context, envelope.c_str()));
        webkit_script_message_reply_return_value(reply, result.get());
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
      });
    });
    view->dispatcher->handle(view->label, text ? text.get() : "", std::move(answer));
    return TRUE;
  });
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  return guarded("navigation policy", [&]() -> gboolean {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // Links leave through the opener; the app opens no browser windows of its own.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && is_navigation_allowed(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  });
}

// WebKitGTK 2.4x compat: the view's native tooltips (GTK tooltips fed from `title` texts) open on
// a click as well as on a hover, cover the first item of a menu the click opened, and leave a grey
// band behind after closing under X11. The page draws its own tooltips (ui/src/kit/tooltips.ts);
// the native ones are stopped before the view's own handler would show them.
gboolean on_query_tooltip(GtkWidget* widget, gint, gint, gboolean, GtkTooltip*, gpointer) {
  g_signal_stop_emission_by_name(widget, "query-tooltip");
  return FALSE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  return guarded("context menu", [&]() -> gboolean {
    // Only editing and clipboard items stay: the app is not a browser, and reloading or going
    // back would throw away the page's state.
    static constexpr WebKitContextMenuAction kDropped[] = {
        WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
        WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
        WEBKIT_CONTEXT_MENU_ACTION_STOP,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
    };
    for (guint i = webkit_context_menu_get_n_items(menu); i-- > 0;) {
      WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
      const auto action = webkit_context_menu_item_get_stock_action(item);
      for (auto dropped : kDropped) {
        if (action == dropped) {
          webkit_context_menu_remove(menu, item);
          break;
        }
      }
    }
    // Separators left at the ends or doubled look broken; an empty menu is not shown at all.
    while (
        webkit_context_menu_get_n_items(menu) > 0 &&
        webkit_context_menu_item_is_separator(webkit_context_menu_get_item_at_position(menu, 0))) {
      webkit_context_menu_remove(menu, webkit_context_menu_get_item_at_position(menu, 0));
    }
    return webkit_context_menu_get_n_items(menu) == 0;
  });
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  return guarded("permission request", [&]() -> gboolean {
    const auto kind = WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) ? PagePermission::kClipboard
                                                                      : PagePermission::kOther;
    const char* uri = webkit_web_view_get_uri(view);
    if (!grants_page_permission(kind, uri ? uri : "")) return FALSE;
    webkit_permission_request_allow(request);
    return TRUE;
  });
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  guarded("load changed", [&] {
    auto* view = static_cast<ViewData*>(data);
    // A new document has none of the old page's subscriptions.
    if (event == WEBKIT_LOAD_COMMITTED) view->events->reset_window(view->label);
  });
}

void reload_page(WebKitWebView* view) {
  const char* current = webkit_web_view_get_uri(view);
  if (auto address = reload_address(current ? current : "")) {
    webkit_web_view_load_uri(view, address->c_str());
  } else {
    webkit_web_view_reload(view);
  }
}

// The page's web process died (a crash, or the system ended it for memory): the window would
// keep its last picture and answer nothing until the app restarts. Its page is loaded again,
// marked so that it can tell the user; what it had saved (the notes, its open tabs) comes back
// as at any start, and what was typed within the save delay before the crash is lost.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  guarded("web process ended", [&] {
    auto* page = static_cast<ViewData*>(data);
    // A page not loaded yet has nothing to bring back; it loads when its window is first shown.
    if (has_deferred_page(view)) return;
    const auto pause = page->reloads.next(ReloadPacing::Clock::now());
    std::fprintf(stderr, "quillet: the page of the %s window stopped (%s); reloading it in %llds\n",
                 page->label.c_str(),
                 reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory" : "crashed",
                 static_cast<long long>(pause.count()));
    page->events->reset_window(page->label);
    if (pause.count() == 0) return reload_page(view);
    g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(pause.count()),
        [](gpointer v) -> gboolean {
          guarded("page reload", [&] { reload_page(WEBKIT_WEB_VIEW(v)); });
          return G_SOURCE_REMOVE;
        },
        g_object_ref(view), g_object_unref);
  });
}

}  // namespace

WebBridge::WebBridge(std::string invoke_key, std::string services_json,
                     BridgeDispatcher& dispatcher, EventHub& events)
    : key_(std::move(invoke_key)),
      services_json_(std::move(services_json)),
      dispatcher_(dispatcher),
      events_(events) {}

WebKitWebView* WebBridge::create_view(const std::string& label, WebKitWebContext* context) {
  GObjectPtr<WebKitUserContentManager> manager(webkit_user_content_manager_new());
  auto* data = new ViewData{this, &dispatcher_, &events_, label, {}};
  webkit_user_content_manager_register_script_message_handler_with_reply(manager.get(),
                                                                         kHandlerName, nullptr);
  g_signal_connect_data(
      manager.get(), (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
      G_CALLBACK(on_message), data, nullptr, GConnectFlags(0));
  // A user script is a boxed type, not a GObject.
  std::unique_ptr<WebKitUserScript, decltype(&webkit_user_script_unref)> script(
      webkit_user_script_new(bridge_script(key_, label, services_json_).c_str(),
                             WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr),
      &webkit_user_script_unref);
  webkit_user_content_manager_add_script(manager.get(), script.get());
#ifdef QUILLET_TEST_HOOKS
  // Test builds only: a script the end-to-end harness runs before each page's own, to set up
  // stored state (it answers the first-run questions, so their dialogs stay out of the way).
  if (const char* setup = g_getenv("QUILLET_TEST_PAGE_SETUP"); setup != nullptr && *setup != '\0') {
    std::unique_ptr<WebKitUserScript, decltype(&webkit_user_script_unref)> setup_script(
        webkit_user_script_new(setup, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr),
        &webkit_user_script_unref);
    webkit_user_content_manager_add_script(manager.get(), setup_script.get());
  }
  // Test builds only: a bare echo beside the bridge, the baseline the bridge's cost is measured
  // against.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager.get(), "echo",
                                                                         nullptr);
  g_signal_connect(manager.get(), "script-message-with-reply-received::echo",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer) -> gboolean {
                     webkit_script_message_reply_return_value(reply, value);
                     return TRUE;
                   }),
                   nullptr);
#endif

  WebKitWebView* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "user-content-manager", manager.get(), nullptr));
  // The data lives as long as the view; the manager is the view's from here on.
  g_object_set_data_full(G_OBJECT(view), "quillet-bridge", data,
                         [](gpointer p) { delete static_cast<ViewData*>(p); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "query-tooltip", G_CALLBACK(on_query_tooltip), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), data);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), data);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  connect_file_chooser(view);

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Our pages are text and small widgets that paint well without the GPU. Composited layers
  // cost each web process tens of megabytes (more under software GL, and a hidden window keeps
  // its layers too), so every view paints without accelerated compositing.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  register_web_view(label, view);
  events_.add_window(label);
  return view;
}

void WebBridge::deliver(const std::string& window, std::uint64_t id,
                        const std::string& payload_json) {
  WebKitWebView* view = find_web_view(window);
  if (!view) return;
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "id", g_variant_new_double(static_cast<double>(id)));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  webkit_web_view_call_async_javascript_function(view, "__QUILLET_EVENT__(id, payload)", -1,
                                                 g_variant_builder_end(&args), nullptr,
                                                 "app://localhost/", nullptr, nullptr, nullptr);
}

}  // namespace quillet::shell
