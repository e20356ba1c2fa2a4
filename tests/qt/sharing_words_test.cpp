// What the sharing service says after a send, and what a D-Bus error means to the user.
#include <gtest/gtest.h>

#include <QDBusMessage>

#include "nearby/dbus_failure_text.h"
#include "nearby/sent_notice.h"
#include "platform/qt/dbus/dbus_call.h"

namespace tavrin {
namespace {

TEST(SentNotice, SaysWhatHappenedAndWhoHasTheFiles) {
  // With the last argument true, the sentence says "Sent", names the device and leaves the
  // service's name out; the count of 3 gives the plural.
  EXPECT_EQ(sentNotice(3, "Pixel 8", "Bluetooth", true), "Sent 3 screenshots to Pixel 8");
  // With it false, the files are only "Handed" to the service, which is named before the device;
  // the count of 1 gives the singular.
  EXPECT_EQ(sentNotice(1, "Pixel 8", "KDE Connect", false),
            "Handed 1 screenshot to KDE Connect for Pixel 8");
}

TEST(DBusFailureReason, NamesWhatTheErrorMeansAndNeverShowsDBusText) {
  // The error's name decides first: both refusals read the same, with a message or without, and
  // the bus's own texts for NoReply, ServiceUnknown and InvalidArgs are dropped. The KDE Connect
  // error's message is shown as it came, while the single space of the obex Failed case counts as
  // no reason.
  const struct {
    const char* name;
    const char* message;
    const char* reason;
  } cases[] = {
      {"org.freedesktop.DBus.Error.NoReply",
       "Did not receive a reply. Possible causes include: the remote application did not send "
       "a reply, ...",
       "it did not answer"},
      {"org.bluez.obex.Error.NotAuthorized", "", "it refused"},
      {"org.bluez.Error.Rejected", "Rejected by user", "it refused"},
      {"org.freedesktop.DBus.Error.ServiceUnknown",
       "The name org.kde.kdeconnect was not provided by any .service files",
       "the sharing service stopped or changed"},
      {"org.freedesktop.DBus.Error.InvalidArgs", "No such property 'x'",
       "the sharing service gave an error"},
      {"org.kde.kdeconnect.Error", "The device refused the files", "The device refused the files"},
      {"org.bluez.obex.Error.Failed", " ", "it gave no reason"},
  };
  for (const auto& c : cases) {
    // The error message is built in memory, so both steps, from reply to failure and from failure
    // to words, run without a bus.
    EXPECT_EQ(dbusFailureText(dbusFailure(QDBusMessage::createError(c.name, c.message))), c.reason)
        << c.name;
  }
}

}  // namespace
}  // namespace tavrin
