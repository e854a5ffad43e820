/*
 * Puts the app's icon and menu into the desktop panel over D-Bus. StatusNotifier::create decodes
 * the icon, builds the menu, exports the item object and then waits for a watcher, to which
 * on_watcher announces the item. From then on the panel drives the traffic: it reads properties
 * through on_get, sends clicks to on_call, and menu choices come back through on_item, which uses
 * the same actions as the app menu. Later changes of text or visibility alter the stored state and
 * notify the panel, without exporting anything again.
 */
#include "desktop/tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "desktop/menus.h"
#include "desktop/tray_icon.h"
#include "desktop/windows.h"
#include "shell/gobject_ptr.h"
#include "shell/guard.h"

namespace quillet::desktop {
namespace {

// Only a bus name is sent at registration, and watchers then look for the item at this
// conventional path, so it cannot be renamed freely.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/StatusNotifierItem/Menu";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

// GDBus checks incoming calls and property reads against this description before on_call or on_get
// runs. The types on_get returns must agree with it, so a new property that is not a string needs
// its own branch there.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The icon as the item's pixmaps: width, height and ARGB32 pixels in network byte order.
struct Pixmap {
  int width = 0, height = 0;
  // Four bytes per pixel with no padding between rows: a 44 x 44 icon takes 44 * 44 * 4 = 7744
  // bytes. Empty until the icon is decoded.
  std::vector<std::uint8_t> argb;
};

// Decodes the embedded PNG; the decoder's error text on failure.
std::string decode_icon(Pixmap& out) {
  shell::GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  GError* error = nullptr;
  // Closing the loader is part of decoding: it finishes the image and reports data that ended too
  // early, so it has to succeed before the pixbuf is used. Without a loader there is no GError,
  // hence the fixed text.
  if (!loader || !gdk_pixbuf_loader_write(loader.get(), kTrayIconPng, kTrayIconPngSize, &error) ||
      !gdk_pixbuf_loader_close(loader.get(), error ? nullptr : &error)) {
    std::string text = error ? error->message : "the tray image cannot be decoded";
    if (error) g_error_free(error);
    return text;
  }
  // Owned by the loader, so it is not released here and is valid only while `loader` lives.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  // The loop below reads a fourth byte for each pixel, so an image without alpha has to stop here.
  if (!pixbuf || gdk_pixbuf_get_n_channels(pixbuf) != 4) return "the tray image has no alpha";
  out.width = gdk_pixbuf_get_width(pixbuf);
  out.height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  out.argb.clear();
  out.argb.reserve(static_cast<std::size_t>(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y) {
    // Each row starts from the stride, not from where the last one ended, because a pixbuf may pad
    // its rows.
    const guchar* p = pixels + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < out.width; ++x, p += 4) {
      // GdkPixbuf stores R, G, B, A and the item wants A, R, G, B: the bytes 10, 20, 30, 128
      // become 128, 10, 20, 30. Writing single bytes gives network order on any processor.
      out.argb.insert(out.argb.end(), {p[3], p[0], p[1], p[2]});
    }
  }
  return {};
}

// The folder of icon themes that an install made from the app's archive carries beside the
// executable (<install>/share/icons); empty where there is none, as with a system install, whose
// icons are in the system's theme already.
std::string own_icon_theme_path() {
  // The link names the real executable, so a start through a symlink still finds the folder:
  // /opt/app/run leads to /opt/app/share/icons.
  shell::GCharPtr executable(g_file_read_link("/proc/self/exe", nullptr));
  if (!executable) return {};
  shell::GCharPtr folder(g_path_get_dirname(executable.get()));
  shell::GCharPtr icons(g_build_filename(folder.get(), "share", "icons", nullptr));
  return g_file_test(icons.get(), G_FILE_TEST_IS_DIR) ? icons.get() : std::string();
}

// Hands `this` to D-Bus and menu callbacks, so the object must stay at one address for as long as
// they can fire.
class StatusNotifier : public Tray {
 public:
  // Panels take the icon from their theme by name, so that it suits light and dark panels (and
  // the -symbolic variant, for panels that paint icons in their own colours); the pixmap stays
  // for panels that find no icon by that name.
  explicit StatusNotifier(App& app)
      : app_(app), icon_name_(app.context->identifier + ".tray"),
        icon_theme_path_(own_icon_theme_path()) {}

  // Also true when there was no session bus: it tells that create() got past the icon, not that a
  // panel shows the item.
  bool exists() override { return created_; }

  Result<> create(const std::array<std::string, 5>& texts) override {
    if (created_) return relabel(texts);
    // A failure here leaves created_ false, so a later create() starts afresh.
    if (std::string error = decode_icon(pixmap_); !error.empty()) return error_text(error);
    // Set before the bus steps, so that a repeated create() only relabels and never builds a
    // second menu and server on the same path.
    created_ = true;
    connection_ = g_application_get_dbus_connection(G_APPLICATION(app_.gtk));
    // No session bus: no panel can show the item, and the app runs on without it.
    if (!connection_) return {};
    // The menu comes before the item, since the item's Menu property points panels to it.
    build_menu(texts);
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, &error);
    if (!node) return take_error(error);
    static const GDBusInterfaceVTable vtable{
        &StatusNotifier::on_call, &StatusNotifier::on_get, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_, kItemPath, node->interfaces[0],
                                                      &vtable, this, nullptr, &error);
    // The registration keeps its own reference to the interface, so the node can go before the
    // result is checked, on both outcomes.
    g_dbus_node_info_unref(node);
    if (!registration_) return take_error(error);
    // Registered again whenever a watcher appears, so a panel started later gets the item.
    g_bus_watch_name_on_connection(connection_, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                   &StatusNotifier::on_watcher, nullptr, this, nullptr);
    return {};
  }

  // An unknown id is ignored and reported as success. That also covers calls made before the menu
  // exists, when items_ is empty.
  Result<> set_item_text(std::string_view id, const std::string& text) override {
    auto it = items_.find(std::string(id));
    if (it == items_.end()) return {};
    dbusmenu_menuitem_property_set(it->second, DBUSMENU_MENUITEM_PROP_LABEL,
                                   menu_text(text).c_str());
    return {};
  }

  Result<> set_visible(bool visible) override {
    // Stored first because status() reads it for the signal. With nothing registered yet, the
    // value simply waits until a panel asks for Status.
    visible_ = visible;
    if (connection_ && registration_) {
      g_dbus_connection_emit_signal(connection_, nullptr, kItemPath, kItemInterface, "NewStatus",
                                    g_variant_new("(s)", status()), nullptr);
    }
    return {};
  }

 private:
  // Hiding does not unregister the item: "Passive" tells the panel that it need not be shown, and
  // "Active" brings it back.
  const char* status() const { return visible_ ? "Active" : "Passive"; }

  // Takes ownership of `error`; the text is copied before it is freed.
  static Error take_error(GError* error) {
    std::string text = error ? error->message : "the tray cannot be created";
    if (error) g_error_free(error);
    return error_text(text);
  }

  // Texts and kTrayItemIds are matched by index, here and in build_menu, so both must keep one
  // order.
  Result<> relabel(const std::array<std::string, 5>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (auto done = set_item_text(kTrayItemIds[i], texts[i]); !done) return done;
    }
    return {};
  }

  // Each parent takes a reference to its child, so the local ones are dropped at once. The server
  // ends up holding the root, and the root holds the items.
  void build_menu(const std::array<std::string, 5>& texts) {
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (kTrayItemIds[i] == "quit") {
        DbusmenuMenuitem* separator = dbusmenu_menuitem_new();
        dbusmenu_menuitem_property_set(separator, DBUSMENU_MENUITEM_PROP_TYPE,
                                       DBUSMENU_CLIENT_TYPES_SEPARATOR);
        dbusmenu_menuitem_child_append(root, separator);
        g_object_unref(separator);
      }
      DbusmenuMenuitem* item = dbusmenu_menuitem_new();
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL,
                                     menu_text(texts[i]).c_str());
      const std::string id(kTrayItemIds[i]);
      // The item owns this copy and frees it with itself; on_item reads it back to learn which
      // entry was chosen.
      g_object_set_data_full(G_OBJECT(item), "quillet-id", g_strdup(id.c_str()), g_free);
      g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                       G_CALLBACK(&StatusNotifier::on_item), this);
      dbusmenu_menuitem_child_append(root, item);
      // Borrowed pointer: it stays valid because server_ is never released and keeps the whole
      // tree alive.
      items_[id] = item;
      g_object_unref(item);
    }
    server_ = dbusmenu_server_new(kMenuPath);
    dbusmenu_server_set_root(server_, root);
    g_object_unref(root);
  }

  static void on_item(DbusmenuMenuitem* item, guint, gpointer data) {
    shell::guarded("tray menu", [&] {
      auto* self = static_cast<StatusNotifier*>(data);
      const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "quillet-id"));
      if (id) on_tray_menu_event(menu_actions(self->app_), id);
    });
  }

  // Also runs when a watcher is already there as the watch starts. It sends the connection's
  // unique name, of the form ":1.42", and does not wait for a reply, so a refusal goes unnoticed.
  static void on_watcher(GDBusConnection* connection, const gchar*, const gchar*, gpointer) {
    shell::guarded("tray watcher", [&] {
      g_dbus_connection_call(connection, kWatcher, "/StatusNotifierWatcher", kWatcher,
                             "RegisterStatusNotifierItem",
                             g_variant_new("(s)", g_dbus_connection_get_unique_name(connection)),
                             nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    });
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                      gpointer data) {
    shell::guarded("tray item", [&] {
      auto* self = static_cast<StatusNotifier*>(data);
      // A left click; the menu opens on the panel's secondary click by itself.
      if (g_strcmp0(method, "Activate") == 0) show_main_window(self->app_);
      // Every method gets an empty reply, including ContextMenu, SecondaryActivate and Scroll,
      // which do nothing here; a caller left without one would wait for its timeout.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    });
  }

  // With no pixels the result is an empty array that still has the type a(iiay), as the interface
  // demands. The bytes are copied into the variant, so it does not depend on `p` afterwards.
  static GVariant* pixmaps(const Pixmap& p) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
    if (!p.argb.empty()) {
      GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(),
                                                  sizeof(std::uint8_t));
      g_variant_builder_add(&list, "(ii@ay)", p.width, p.height, bytes);
    }
    return g_variant_builder_end(&list);
  }

  // Returns a new floating variant, which GDBus takes over. Values are computed at each read, so a
  // panel that asks again sees the current state.
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* property, GError**, gpointer data) {
    return shell::guarded("tray item", [&]() -> GVariant* {
      auto* self = static_cast<StatusNotifier*>(data);
      const std::string name = property;
      const std::string product = self->app_.context->product_name;
      if (name == "Category") return g_variant_new_string("ApplicationStatus");
      if (name == "Id") return g_variant_new_string(kTrayId);
      if (name == "Title") return g_variant_new_string(product.c_str());
      if (name == "Status") return g_variant_new_string(self->status());
      if (name == "WindowId") return g_variant_new_int32(0);
      if (name == "IconName") return g_variant_new_string(self->icon_name_.c_str());
      if (name == "IconThemePath") return g_variant_new_string(self->icon_theme_path_.c_str());
      if (name == "IconPixmap") return pixmaps(self->pixmap_);
      if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return pixmaps({});
      if (name == "ToolTip") {
        // The four fields are icon name, icon pixmaps, title and text; only the title is filled,
        // with the product name.
        return g_variant_new("(s@a(iiay)ss)", "", pixmaps({}), product.c_str(), "");
      }
      // False asks the panel to send Activate on a left click instead of opening the menu.
      if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
      if (name == "Menu") return g_variant_new_object_path(kMenuPath);
      // Reached by OverlayIconName, AttentionIconName and AttentionMovieName, which are strings,
      // so an empty one fits their type.
      return g_variant_new_string("");
    });
  }

  App& app_;
  const std::string icon_name_;
  const std::string icon_theme_path_;
  bool created_ = false;
  bool visible_ = true;
  Pixmap pixmap_;
  // Borrowed from the application and never released here; null before create() and when there is
  // no session bus.
  GDBusConnection* connection_ = nullptr;
  // Zero means that the item object is not exported, and set_visible() then sends no signal.
  guint registration_ = 0;
  DbusmenuServer* server_ = nullptr;
  std::map<std::string, DbusmenuMenuitem*> items_;
};

}  // namespace

// The first call binds the App; later calls return the same object whatever they pass, so create,
// relabel and visibility changes all meet in one state.
Tray& status_notifier(App& app) {
  // Lives as long as the process: the bus keeps calling into it.
  static StatusNotifier* tray = new StatusNotifier(app);
  return *tray;
}

}  // namespace quillet::desktop
