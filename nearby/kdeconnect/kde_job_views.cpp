/*
 * Overhears what kdeconnectd tells job views and passes it on as heard() signals. Two watchers
 * follow the bus names: a new daemon owner replaces the monitor through listenTo(), and the job
 * view server's owner sets server_. Watchers report only changes, so the constructor also asks who
 * owns the names now. Each message the monitor catches goes through jobViewCall(), which copies it
 * into plain values or rejects it.
 */
#include "nearby/kdeconnect/kde_job_views.h"

// GLib names a member "signals", which Qt defines away.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QDBusConnectionInterface>

#include "platform/qt/dbus/bus_daemon.h"
#include "platform/qt/dbus/dbus_call.h"

namespace tavrin {
namespace {

const QString kDaemon = "org.kde.kdeconnect";
const QString kServer = "org.kde.JobViewServer";
constexpr const char* kInterface = "org.kde.JobViewV3";

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// Gives nothing when the key is missing or its value is not a string. "&s" only borrows the text
// from the variant, so it is copied before the variant can go.
std::optional<std::string> text(GVariant* properties, const char* key) {
  const gchar* value = nullptr;
  if (!g_variant_lookup(properties, key, "&s", &value)) return {};
  return std::string(value);
}

// Only a 64-bit unsigned value is read; a number of another D-Bus type counts as missing.
std::optional<uint64_t> amount(GVariant* properties, const char* key) {
  guint64 value = 0;
  if (!g_variant_lookup(properties, key, "t", &value)) return {};
  return value;
}

}  // namespace

std::optional<JobViewCall> jobViewCall(const std::string& view, const char* member,
                                       GVariant* arguments) {
  if (!arguments || !member || view.empty()) return {};
  JobViewCall call;
  call.view = view;
  if (g_strcmp0(member, "terminate") == 0) {
    // The type is checked first because g_variant_get requires arguments that match its format
    // string.
    if (!g_variant_is_of_type(arguments, G_VARIANT_TYPE("(usa{sv})"))) return {};
    const gchar* message = nullptr;
    g_variant_get(arguments, "(u&sa{sv})", &call.errorCode, &message, nullptr);
    call.ended = true;
    call.errorMessage = message;
    return call;
  }
  if (g_strcmp0(member, "update") != 0 ||
      !g_variant_is_of_type(arguments, G_VARIANT_TYPE("(a{sv})")))
    return {};
  // The child comes with a reference of its own, which Variant releases on return.
  Variant properties(g_variant_get_child_value(arguments, 0));
  for (const char* line : {"descriptionValue1", "descriptionValue2"}) {
    if (auto value = text(properties.get(), line); value && !value->empty())
      call.described.push_back(*value);
  }
  // A key the update does not carry stays empty instead of becoming 0, so a reader can tell "not
  // told" from "none yet".
  call.file = amount(properties.get(), "processedFiles");
  call.files = amount(properties.get(), "totalFiles");
  call.bytes = amount(properties.get(), "processedBytes");
  call.totalBytes = amount(properties.get(), "totalBytes");
  return call;
}

KdeJobViews::KdeJobViews(QDBusConnection bus, std::string address)
    : bus_(bus),
      address_(std::move(address)),
      daemonWatcher_(kDaemon, bus, QDBusServiceWatcher::WatchForOwnerChange),
      serverWatcher_(kServer, bus, QDBusServiceWatcher::WatchForOwnerChange) {
  connect(&daemonWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) { listenTo(owner); });
  connect(&serverWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) {
            const bool was = server_;
            // Set before the signal, so hearing() already tells the new state to whoever handles
            // it. When one server replaces another directly, the signal is emitted although
            // server_ stays true.
            server_ = !owner.isEmpty();
            if (was) emit serverGone();  // a new one has no view of the old
          });
  if (!bus.isConnected()) return;
  whenAnswered(askNameOwner(bus, kDaemon, 5000), this,
               [this](const QDBusPendingReply<QString>& reply) {
                 // The watcher may have reported an owner before this answer came; its monitor is
                 // then kept.
                 if (!reply.isError() && !monitor_) listenTo(reply.value());
               });
  whenAnswered(askNameHasOwner(bus, kServer, 5000), this,
               [this](const QDBusPendingReply<bool>& reply) {
                 // For the same reason an answer can only turn server_ on, never undo what the
                 // watcher has told.
                 server_ = server_ || (!reply.isError() && reply.value());
               });
}

KdeJobViews::~KdeJobViews() = default;

bool KdeJobViews::hearing() const {
  return server_ && monitor_ && monitor_->monitoring();
}

void KdeJobViews::listenTo(const QString& daemon) {
  // The old monitor goes even when no daemon follows, which makes hearing() false until one
  // appears.
  monitor_.reset();
  if (daemon.isEmpty() || address_.empty()) return;
  // A unique name is never given twice on one bus: the rule hears this daemon alone.
  const std::string rule =
      "type='method_call',sender='" + daemon.toStdString() + "',interface='" + kInterface + "'";
  monitor_ = std::make_unique<BusMonitor>(
      address_, std::vector<std::string>{rule},
      [this](GDBusMessage* message) -> std::function<void()> {
        // A message without a path becomes an empty view, which jobViewCall() refuses.
        const gchar* path = g_dbus_message_get_path(message);
        auto call = jobViewCall(path ? path : "", g_dbus_message_get_member(message),
                                g_dbus_message_get_body(message));
        if (!call) return {};
        // The call is moved into the function returned to the monitor, so emitting it later needs
        // nothing of the message.
        return [this, call = std::move(*call)] { emit heard(call); };
      },
      this);
}

}  // namespace tavrin
