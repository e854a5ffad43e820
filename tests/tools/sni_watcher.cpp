// A stand-in StatusNotifierWatcher for end-to-end tests: owns the watcher's name on the session
// bus and prints one line "registered <service> <sender>" for every item that registers. It
// prints "ready" once the name is owned and runs until it is killed.
#include <gio/gio.h>

#include <cstdio>

namespace {

constexpr const char* kXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)xml";

// Serves both methods of the interface. Only an item registration prints a line; a host
// registration just gets its reply.
void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    // The & in the format borrows the string from parameters, so it must not be freed here.
    g_variant_get(parameters, "(&s)", &service);
    std::printf("registered %s %s\n", service, sender);
    // Stdout to a pipe is block buffered and the process ends by being killed, so an unflushed
    // line would be lost.
    std::fflush(stdout);
  }
  // Every call needs an answer, or the caller waits until its timeout; null sends an empty reply.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                 GError**, gpointer) {
  // Reports a host even though none has registered.
  if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
    return g_variant_new_boolean(TRUE);
  if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  // Registrations are printed but not stored, so the item list reads as empty.
  return g_variant_new_strv(nullptr, 0);
}

// GLib runs this before it requests the name, so the object already answers when clients see the
// name appear.
void on_bus(GDBusConnection* connection, const gchar*, gpointer) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
  static const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
  g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", node->interfaces[0],
                                    &vtable, nullptr, nullptr, nullptr);
  // The registration holds its own reference to the interface description.
  g_dbus_node_info_unref(node);
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

// Also runs when no bus connection could be made.
void on_lost(GDBusConnection*, const gchar*, gpointer) {
  std::fprintf(stderr, "sni_watcher: the watcher's name is taken or there is no session bus\n");
  std::_Exit(1);
}

}  // namespace

int main() {
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                 on_bus, on_name, on_lost, nullptr, nullptr);
  // Nothing quits this loop; the callbacks do all the work.
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
