/*
 * Recognises file transfer notices among the AddNotification calls a bus monitor overhears. The
 * monitor's callback passes each method call's body to the parser, which checks the types, splits
 * the id and derives the kind from buttons and icon; a recognised notice is then emitted as a
 * signal. Separately, a flag follows whether the notification service has an owner, and both
 * monitor and flag must hold before notices count as heard.
 */
#include "nearby/gsconnect/gsconnect_transfer_notices.h"

// GLib names a member "signals", which Qt defines away.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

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
  // Each value the iterator returns is a new reference, so it is owned at once and released on
  // every way out of the loop body.
  GVariantIter iter;
  g_variant_iter_init(&iter, buttons);
  while (GVariant* button = g_variant_iter_next_value(&iter)) {
    Variant owned(button);
    Variant target(g_variant_lookup_value(button, "target", nullptr));
    // The type check must come first: reading child 1 as a string is valid only for a tuple of
    // this shape. The "&s" text is borrowed from the target, which outlives the comparison.
    if (!target || !g_variant_is_of_type(target.get(), G_VARIANT_TYPE("(ssbv)"))) continue;
    const gchar* action = nullptr;
    g_variant_get_child(target.get(), 1, "&s", &action);
    if (action && g_strcmp0(action, "cancelTransfer") == 0) return true;
  }
  return false;
}

// A prefix match, so "dialog-warning-symbolic" counts too. An icon that cannot be read, or is not
// a themed one, is no warning.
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
  // The two strings are borrowed from the arguments, while "@a{sv}" hands over a reference that
  // has to be released.
  g_variant_get(arguments, "(&s&s@a{sv})", &application, &id, &fields);
  Variant owned(fields);
  if (g_strcmp0(application, kApplication) != 0) return {};
  // GSConnect names its device notifications "device|notification".
  const std::string name = id;
  // Splits at the first bar: "phone|42" gives device "phone" and id "42", and a later bar stays in
  // the id. "|42" and "phone|" are turned away.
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
  // An empty button list counts as no buttons, so it falls through to the icon, which decides
  // between failed and sent.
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

bool GsconnectTransferNotices::hearing() const {
  return monitor_.monitoring() && notifier_;
}

GsconnectTransferNotices::GsconnectTransferNotices(QDBusConnection bus, const std::string& address)
    : monitor_(address, {kRule},
               [this](GDBusMessage* message) -> std::function<void()> {
                 if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
                   return {};
                 auto notice = transferNotice(g_dbus_message_get_body(message));
                 if (!notice) return {};
                 // The notice is copied into the returned function, since its strings must outlive
                 // the message; the signal goes out only when that function runs.
                 return [this, notice = *notice] { emit heard(notice); };
               }),
      watcher_(kNotifier, bus, QDBusServiceWatcher::WatchForOwnerChange) {
  connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) {
            notifier_ = !owner.isEmpty();
          });
  if (bus.isConnected()) {
    // The watcher tells changes only, so an owner that was there before has to be asked for. Until
    // the answer, or on an error, the flag is false.
    whenAnswered(askNameHasOwner(bus, kNotifier, 5000), this,
                 [this](const QDBusPendingReply<bool>& reply) {
                   notifier_ = !reply.isError() && reply.value();
                 });
  }
}

GsconnectTransferNotices::~GsconnectTransferNotices() = default;

}  // namespace tavrin
