#include "platform/qt/dbus/bus_monitor.h"

// GLib names a member "signals", which Qt defines away.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <mutex>

namespace tavrin {

// What the bus's worker thread shares with the object: the object while it lives.
struct BusMonitor::Link {
  std::mutex mutex;
  BusMonitor* owner = nullptr;
  Reader read;
  std::vector<std::string> rules;
  GCancellable* cancellable = g_cancellable_new();
  GDBusConnection* connection = nullptr;
  guint filter = 0;
  bool monitoring = false;
  ~Link() {
    if (connection) g_object_unref(connection);
    g_object_unref(cancellable);
  }
  // What an asynchronous call carries, and takes back in its callback.
  static gpointer carried(const std::shared_ptr<Link>& link) {
    return new std::shared_ptr<Link>(link);
  }
  static std::shared_ptr<Link> taken(gpointer data) {
    std::unique_ptr<std::shared_ptr<Link>> link(static_cast<std::shared_ptr<Link>*>(data));
    return *link;
  }
};

namespace {

using Link = BusMonitor::Link;

// Runs on GDBus's worker thread. Every call and signal the rules match is dropped here, before
// GDBus would reply that it knows no such object; answers go on (to the monitor's own calls).
GDBusMessage* filterMessage(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                            gpointer data) {
  if (!incoming) return message;
  const GDBusMessageType type = g_dbus_message_get_message_type(message);
  if (type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN || type == G_DBUS_MESSAGE_TYPE_ERROR)
    return message;
  auto* link = static_cast<std::shared_ptr<Link>*>(data);
  if (auto task = (*link)->read(message)) {
    std::lock_guard lock((*link)->mutex);
    if (auto* owner = (*link)->owner)
      QMetaObject::invokeMethod(owner, std::move(task), Qt::QueuedConnection);
  }
  g_object_unref(message);
  return nullptr;
}

void becameMonitor(GObject* source, GAsyncResult* result, gpointer data);

// The callbacks run on the main loop, which Qt shares with GLib, as does the destructor: an
// owner still set is alive.
void connected(GObject*, GAsyncResult* result, gpointer data) {
  const std::shared_ptr<Link> link = Link::taken(data);
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
  if (!connection) {
    g_error_free(error);  // nothing is heard
    return;
  }
  if (!link->owner) {
    g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
    g_object_unref(connection);
    return;
  }
  link->connection = connection;
  link->filter = g_dbus_connection_add_filter(
      connection, filterMessage, Link::carried(link),
      [](gpointer held) { delete static_cast<std::shared_ptr<Link>*>(held); });
  std::vector<const gchar*> rules;
  for (const auto& rule : link->rules) rules.push_back(rule.c_str());
  rules.push_back(nullptr);
  g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                         g_variant_new("(^asu)", rules.data(), 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         5000, link->cancellable, &becameMonitor, Link::carried(link));
}

void becameMonitor(GObject* source, GAsyncResult* result, gpointer data) {
  const std::shared_ptr<Link> link = Link::taken(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) g_variant_unref(reply);
  if (error) g_error_free(error);  // no monitor: nothing is heard
  if (!link->owner || !reply) return;
  link->monitoring = true;
  emit link->owner->started();
}

}  // namespace

BusMonitor::BusMonitor(const std::string& address, std::vector<std::string> rules, Reader read,
                       QObject* parent)
    : QObject(parent), link_(std::make_shared<Link>()) {
  link_->owner = this;
  link_->read = std::move(read);
  link_->rules = std::move(rules);
  if (address.empty()) return;
  g_dbus_connection_new_for_address(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, link_->cancellable, &connected, Link::carried(link_));
}

BusMonitor::~BusMonitor() {
  {
    std::lock_guard lock(link_->mutex);
    link_->owner = nullptr;
  }
  g_cancellable_cancel(link_->cancellable);
  if (link_->connection) {
    // The filter holds the link: removing it ends that hold.
    if (link_->filter) g_dbus_connection_remove_filter(link_->connection, link_->filter);
    g_dbus_connection_close(link_->connection, nullptr, nullptr, nullptr);
  }
}

std::string BusMonitor::sessionBusAddress() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  std::string found = address ? address : "";
  g_free(address);
  return found;
}

bool BusMonitor::monitoring() const {
  return link_->monitoring;
}

}  // namespace tavrin
