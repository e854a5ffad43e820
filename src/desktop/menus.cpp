/*
 * Turns the app menu into named GIO actions plus a menu bar model that refers to them, and carries
 * a chosen item to its effect. GtkAppMenu::set adds the actions once and refills one shared model
 * at each call, so new labels need no new menu bar. A chosen item arrives in on_action, which
 * deals with the About dialog, quitting, editing and window commands itself and passes the
 * remaining names to on_app_menu_event. The tray's menu uses the same menu_actions bundle. State
 * that lasts between calls sits in function statics and in TrayState, not in GtkAppMenu.
 */
#include "desktop/menus.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "desktop/quick_entry.h"
#include "desktop/tray.h"
#include "desktop/windows.h"
#include "lib/events.h"
#include "shell/gobject_ptr.h"
#include "shell/guard.h"
#include "shell/window_icon.h"

namespace quillet::desktop {
namespace {

void add(GMenu* section, const std::string& label, const char* action) {
  g_menu_append(section, menu_text(label).c_str(), action);
}

// The window the user works in: the focused one, else the notes window.
GtkWindow* current_window(App& app) {
  GtkWindow* window = gtk_application_get_active_window(app.gtk);
  return window ? window : find_window("main");
}

// Relies on create_windows putting the web view directly into its window. A window with any other
// child, such as a dialog, gives null, and the editing command is then dropped.
WebKitWebView* current_view(App& app) {
  GtkWindow* window = current_window(app);
  GtkWidget* child = window ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
  return child && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

void show_about(App& app) {
  GtkWindow* parent = find_window("main");
  shell::GObjectPtr<GdkPixbuf> icon(shell::window_icon());
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(about, app.context->product_name.c_str());
  gtk_about_dialog_set_version(about, app.context->version.c_str());
  gtk_about_dialog_set_logo(about, icon.get());
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  // The dialog is not kept anywhere, so its response is what destroys it; a second About opens a
  // new one.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

void on_action(GSimpleAction* action, GVariant*, gpointer data) {
  shell::guarded("app menu", [&] {
    auto& app = *static_cast<App*>(data);
    const std::string name = g_action_get_name(G_ACTION(action));
    if (name == "about") return show_about(app);
    if (name == "quit") return g_application_quit(G_APPLICATION(app.gtk));
    static constexpr std::pair<const char*, const char*> kEditing[] = {
        {"undo", WEBKIT_EDITING_COMMAND_UNDO},   {"redo", WEBKIT_EDITING_COMMAND_REDO},
        {"cut", WEBKIT_EDITING_COMMAND_CUT},     {"copy", WEBKIT_EDITING_COMMAND_COPY},
        {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
    };
    // A matching name returns even when there is no view, so an editing command never falls
    // through to the window commands or to on_app_menu_event.
    for (const auto& [id, command] : kEditing) {
      if (name != id) continue;
      if (WebKitWebView* view = current_view(app)) {
        webkit_web_view_execute_editing_command(view, command);
      }
      return;
    }
    GtkWindow* window = current_window(app);
    if (name == "minimize") {
      if (window) gtk_window_iconify(window);
    } else if (name == "zoom") {
      if (window && gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else if (window) {
        gtk_window_maximize(window);
      }
    } else if (name == "fullscreen") {
      // GTK 3's GtkWindow has no getter for full screen, so the state is read from the GdkWindow.
      // An unrealized window has none and counts as not full screen.
      GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
      if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN)) {
        gtk_window_unfullscreen(window);
      } else if (window) {
        gtk_window_fullscreen(window);
      }
    } else {
      // Of the names added in add_actions, "whats-new", "check-updates" and "uninstall" get here.
      on_app_menu_event(app, name);
    }
  });
}

// Every item's action, added to the application once.
void add_actions(App& app) {
  // set() runs again for new labels, while the actions depend only on their names; without this
  // flag each relabelling would replace them all.
  static bool added = false;
  if (added) return;
  added = true;
  // These names must match the "app." targets in fill_app_menu: "app.zoom" there finds "zoom"
  // here. GTK greys out an item whose action is not found.
  for (const char* name :
       {"about", "whats-new", "check-updates", "uninstall", "quit", "undo", "redo", "cut", "copy",
        "paste", "select-all", "minimize", "zoom", "fullscreen"}) {
    shell::GObjectPtr<GSimpleAction> action(g_simple_action_new(name, nullptr));
    // The handler keeps the address of `app`, so the App has to outlive these actions.
    g_signal_connect(action.get(), "activate", G_CALLBACK(on_action), &app);
    g_action_map_add_action(G_ACTION_MAP(app.gtk), G_ACTION(action.get()));
  }
  // Quit is the only item with a key: the page leaves Ctrl+Q free for it, while the Edit items'
  // keys stay with the page, which handles them itself.
  static const char* const kQuitKeys[] = {"<Primary>q", nullptr};
  gtk_application_set_accels_for_action(app.gtk, "app.quit", kQuitKeys);
}

// Fills `bar` with the three submenus.
void fill_app_menu(GMenu* bar, const std::string& product, const MenuLabels& l) {
  shell::GObjectPtr<GMenu> product_menu(g_menu_new());
  shell::GObjectPtr<GMenu> first(g_menu_new());
  add(first.get(), l.about, "app.about");
  add(first.get(), l.whats_new, "app.whats-new");
  add(first.get(), l.check_updates, "app.check-updates");
  shell::GObjectPtr<GMenu> last(g_menu_new());
  add(last.get(), l.uninstall, "app.uninstall");
  add(last.get(), l.quit, "app.quit");
  g_menu_append_section(product_menu.get(), nullptr, G_MENU_MODEL(first.get()));
  g_menu_append_section(product_menu.get(), nullptr, G_MENU_MODEL(last.get()));
  g_menu_append_submenu(bar, menu_text(product).c_str(), G_MENU_MODEL(product_menu.get()));

  shell::GObjectPtr<GMenu> edit(g_menu_new());
  shell::GObjectPtr<GMenu> history(g_menu_new());
  add(history.get(), l.undo, "app.undo");
  add(history.get(), l.redo, "app.redo");
  shell::GObjectPtr<GMenu> clipboard(g_menu_new());
  add(clipboard.get(), l.cut, "app.cut");
  add(clipboard.get(), l.copy, "app.copy");
  add(clipboard.get(), l.paste, "app.paste");
  add(clipboard.get(), l.select_all, "app.select-all");
  g_menu_append_section(edit.get(), nullptr, G_MENU_MODEL(history.get()));
  g_menu_append_section(edit.get(), nullptr, G_MENU_MODEL(clipboard.get()));
  g_menu_append_submenu(bar, menu_text(l.edit).c_str(), G_MENU_MODEL(edit.get()));

  shell::GObjectPtr<GMenu> window(g_menu_new());
  add(window.get(), l.minimize, "app.minimize");
  add(window.get(), l.zoom, "app.zoom");
  add(window.get(), l.fullscreen, "app.fullscreen");
  g_menu_append_submenu(bar, menu_text(l.window).c_str(), G_MENU_MODEL(window.get()));
}

}  // namespace

Result<> GtkAppMenu::set(const MenuLabels& labels) {
  add_actions(app_);
  // One model for the app's life, refilled in place: a GTK 3 window takes the app's menu bar
  // model once, when it is realized, and would keep showing a model that was replaced later.
  static GMenu* const bar = g_menu_new();
  // Without this, a second call would leave six submenus instead of three.
  g_menu_remove_all(bar);
  fill_app_menu(bar, app_.context->product_name, labels);
  // True on the first call only; later refills reach the menu bar through the model's own change
  // signals.
  if (gtk_application_get_menubar(app_.gtk) != G_MENU_MODEL(bar)) {
    gtk_application_set_menubar(app_.gtk, G_MENU_MODEL(bar));
  }
  return {};
}

std::optional<std::string> build_app_menu(App& app) {
  // The lambda returns a copy, so the menu is built after with() has finished, not inside its
  // callback.
  const MenuLabels labels =
      app.states->get<TrayState>().with([](TrayState& s) { return s.labels; });
  // The menu's keys stay with the pages: no F10 opens the menu bar.
  g_object_set(gtk_settings_get_default(), "gtk-menu-bar-accel", nullptr, nullptr);
  GtkAppMenu menu(app);
  if (auto done = menu.set(labels); !done) return done.error.message;
  return std::nullopt;
}

std::optional<std::string> build_tray_menu(App& app) {
  if (auto done = build_tray_menu(app.states->get<TrayState>(), status_notifier(app)); !done) {
    return done.error.message;
  }
  return std::nullopt;
}

// A GtkAppMenu made for one call is enough: it holds just the App reference, and the model and the
// added-once flag are statics shared by every instance.
Result<> change_menu_labels(App& app, const MenuLabels& labels) {
  GtkAppMenu menu(app);
  return set_menu_labels(app.states->get<TrayState>(), status_notifier(app), menu, labels);
}

Result<> change_tray_visible(App& app, bool visible) {
  return set_tray_visible(app.states->get<TrayState>(), status_notifier(app), visible);
}

// The entries are matched by position, and three of them take no arguments, so keep their order in
// step with MenuActions. They capture `app` by reference and must not outlive it.
MenuActions menu_actions(App& app) {
  return MenuActions{
      [&app] { show_main_window(app); },
      [&app] { show_quick_window(app); },
      [](const std::string& event) { emit_to_main(event); },
      [&app] { g_application_quit(G_APPLICATION(app.gtk)); },
  };
}

void on_app_menu_event(App& app, const std::string& item_id) {
  on_app_menu_event(menu_actions(app), item_id);
}

}  // namespace quillet::desktop
