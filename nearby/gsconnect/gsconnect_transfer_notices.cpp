#include "nearby/gsconnect/gsconnect_transfer_notices.h"

// GLib names a member "signals", which Qt defines away.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <mutex>

#include "platform/qt/dbus/bus_daemon.h"
#include "platform/qt/dbus/dbus_call.h"

namespace tavrin {
namespace {

constexpr const char* kApplication = "org.gnome.Shell.Extensions.GSConnect";
const QString kNotifier = "org.gtk.Notifications";
constexpr const char* kRule =
    "type='method_call',interface='org.gtk.Notifications',member='AddNotification',"
    "arg0='org.gnome.Shell.Extensions.GSConnect'";

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// Whether a button of the notification runs GSConnect's "cancelTransfer": the device's action
// and its own name are the target's first two strings, (ssbv).
bool offersCancel(GVariant* buttons) {
  GVariantIter iter;
  g_variant_iter_init(&iter, buttons);
  while (GVariant* button = g_variant_iter_next_value(&iter)) {
    Variant owned(button);
    Variant target(g_variant_lookup_value(button, "target", nullptr));
    if (!target || !g_variant_is_of_type(target.get(), G_VARIANT_TYPE("(ssbv)"))) continue;
    const gchar* action = nullptr;
    g_variant_get_child(target.get(), 1, "&s", &action);
    if (action && g_strcmp0(action, "cancelTransfer") == 0) return true;
  }
  return false;
}

bool warns(GVariant* icon) {
  GIcon* read = g_icon_deserialize(icon);
  if (!read) return false;
  bool warning = false;
  if (G_IS_THEMED_ICON(read)) {
    const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(read));
    for (; names && *names; ++names)
      warning = warning || g_str_has_prefix(*names, "dialog-warning");
  }
  g_object_unref(read);
  return warning;
}

}  // namespace

std::optional<TransferNotice> transferNotice(GVariant* arguments) {
  if (!arguments || !g_variant_is_of_type(arguments, G_VARIANT_TYPE("(ssa{sv})"))) return {};
  const gchar* application = nullptr;
  const gchar* id = nullptr;
  GVariant* fields = nullptr;
  g_variant_get(arguments, "(&s&s@a{sv})", &application, &id, &fields);
  Variant owned(fields);
  if (g_strcmp0(application, kApplication) != 0) return {};
  // GSConnect names its device notifications "device|notification".
  const std::string name = id;
  const size_t bar = name.find('|');
  if (bar == std::string::npos || bar == 0 || bar + 1 == name.size()) return {};
  TransferNotice notice;
  notice.device = name.substr(0, bar);
  notice.id = name.substr(bar + 1);
  const gchar* body = nullptr;
  if (!g_variant_lookup(fields, "body", "&s", &body)) return {};
  notice.body = body;
  Variant buttons(g_variant_lookup_value(fields, "buttons", G_VARIANT_TYPE("aa{sv}")));
  Variant icon(g_variant_lookup_value(fields, "icon", nullptr));
  if (buttons && offersCancel(buttons.get())) {
    notice.kind = TransferNotice::Kind::started;
  } else if (buttons && g_variant_n_children(buttons.get()) > 0) {
    return {};  // a notice of something else that offers a choice
  } else {
    notice.kind =
        icon && warns(icon.get()) ? TransferNotice::Kind::failed : TransferNotice::Kind::sent;
  }
  return notice;
}

// What the bus's worker thread shares with the object: the object while it lives.
struct GsconnectTransferNotices::Link {
  std::mutex mutex;
  GsconnectTransferNotices* owner = nullptr;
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

using Link = GsconnectTransferNotices::Link;

// Runs on GDBus's worker thread. A monitor must never answer: every call it sees is dropped
// here, before GDBus would reply that it knows no such object.
GDBusMessage* filterMessage(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                            gpointer data) {
  if (!incoming) return message;
  const GDBusMessageType type = g_dbus_message_get_message_type(message);
  if (type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN || type == G_DBUS_MESSAGE_TYPE_ERROR)
    return message;  // the answers to its own calls
  if (type == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
      g_strcmp0(g_dbus_message_get_member(message), "AddNotification") == 0) {
    if (auto notice = transferNotice(g_dbus_message_get_body(message))) {
      auto* link = static_cast<std::shared_ptr<Link>*>(data);
      std::lock_guard lock((*link)->mutex);
      if (auto* owner = (*link)->owner) {
        QMetaObject::invokeMethod(
            owner, [owner, notice = *notice] { emit owner->heard(notice); }, Qt::QueuedConnection);
      }
    }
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
    g_error_free(error);  // then GSConnect's sends are told as handed over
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
  const gchar* rules[] = {kRule, nullptr};
  g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                         g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                         link->cancellable, &becameMonitor, Link::carried(link));
}

void becameMonitor(GObject* source, GAsyncResult* result, gpointer data) {
  const std::shared_ptr<Link> link = Link::taken(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) g_variant_unref(reply);
  if (error) g_error_free(error);  // no monitor: sends are told as handed over
  if (link->owner) link->monitoring = reply != nullptr;
}

}  // namespace

bool GsconnectTransferNotices::hearing() const {
  return link_->monitoring && notifier_;
}

GsconnectTransferNotices::GsconnectTransferNotices(QDBusConnection bus, const std::string& address)
    : link_(std::make_shared<Link>()),
      watcher_(kNotifier, bus, QDBusServiceWatcher::WatchForOwnerChange) {
  link_->owner = this;
  connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) {
            notifier_ = !owner.isEmpty();
          });
  if (bus.isConnected()) {
    whenAnswered(askNameHasOwner(bus, kNotifier, 5000), this,
                 [this](const QDBusPendingReply<bool>& reply) {
                   notifier_ = !reply.isError() && reply.value();
                 });
  }
  if (address.empty()) return;
  g_dbus_connection_new_for_address(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, link_->cancellable, &connected, Link::carried(link_));
}

GsconnectTransferNotices::~GsconnectTransferNotices() {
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

std::string GsconnectTransferNotices::sessionBusAddress() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  std::string found = address ? address : "";
  g_free(address);
  return found;
}

}  // namespace tavrin
