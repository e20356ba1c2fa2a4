// The beacon that wakes Quick Share phones, against python-dbusmock's BlueZ with the advertising
// manager added as BlueZ documents it (tests/dbus/bluez5_advertising.py), which reads the
// advertisement back from Tavrin's object before it answers, as bluetoothd does.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>

#include "nearby/quickshare/fast_init_beacon.h"
#include "platform/qt/dbus/dbus_types.h"
#include "tests/qt/private_buses.h"
#include "tests/qt/qt_wait.h"

namespace tavrin {
namespace {

using testing::spin;
using testing::spinUntil;

const QString kAdapter = "/org/bluez/hci0";
const QString kFastInitUuid = "0000fe2c-0000-1000-8000-00805f9b34fb";

class QuickShareBeaconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerDBusTypes();
    buses.startDbusmock(TAVRIN_SOURCE_DIR "/tests/dbus/bluez5_advertising.py", true, "org.bluez");
    bluez("AddAdapter", {"hci0", "Laptop"});
  }
  QDBusMessage bluez(const char* method, const QVariantList& args) {
    auto call = QDBusMessage::createMethodCall("org.bluez", "/", "org.bluez.Mock", method);
    call.setArguments(args);
    return buses.system().call(call);
  }
  // The service data of each advertisement BlueZ holds for the adapter, as it read them.
  std::vector<QByteArray> advertised() {
    const QDBusMessage reply = bluez("Advertisements", {kAdapter});
    std::vector<QByteArray> out;
    const auto list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
      QVariantMap props;
      list >> props;
      EXPECT_EQ(props.value("Type").toString(), "broadcast");
      const QVariantMap data = qdbus_cast<QVariantMap>(props.value("ServiceData"));
      EXPECT_EQ(data.keys(), QStringList{kFastInitUuid});
      out.push_back(data.value(kFastInitUuid).toByteArray());
    }
    list.endArray();
    return out;
  }
  void setPowered(bool on) {
    auto call = QDBusMessage::createMethodCall("org.bluez", kAdapter, "org.freedesktop.DBus.Mock",
                                               "UpdateProperties");
    call << QString("org.bluez.Adapter1") << QVariantMap{{"Powered", on}};
    buses.system().call(call);
  }

  testing::PrivateBuses buses;
};

TEST_F(QuickShareBeaconTest, RegisteredWhileLookingWithTheFastInitDataAndReleasedAfter) {
  FastInitBeacon beacon(buses.system());
  QByteArray first;
  for (int look = 0; look < 2; ++look) {
    beacon.start();
    ASSERT_TRUE(spinUntil([&] { return beacon.advertising(); }, 5000)) << "look " << look;
    const auto held = advertised();
    ASSERT_EQ(held.size(), 1u);
    const QByteArray& data = held[0];
    ASSERT_EQ(data.size(), 24);
    EXPECT_EQ(data.left(5).toHex(), "fc128e0042");    // model, version 1 NOTIFY, power
    EXPECT_EQ(data.mid(5, 9), QByteArray(9, '\0'));   // no UWB
    EXPECT_NE(data.mid(15, 8), QByteArray(8, '\0'));  // a secret-id hash a phone does not ignore
    if (look == 0) first = data;
    if (look == 1) {
      EXPECT_NE(data.mid(14, 9), first.mid(14, 9)) << "the same salt and hash again";
    }

    beacon.stop();
    EXPECT_FALSE(beacon.advertising());
    EXPECT_TRUE(spinUntil([&] { return advertised().empty(); }, 3000));
  }
}

TEST_F(QuickShareBeaconTest, NothingIsRegisteredWithoutAPoweredAdapterOrWhenStoppedAtOnce) {
  setPowered(false);
  FastInitBeacon beacon(buses.system());
  beacon.start();
  spin(500);
  EXPECT_FALSE(beacon.advertising());
  EXPECT_TRUE(advertised().empty());
  beacon.stop();

  // Closed before BlueZ answered: nothing stays registered.
  setPowered(true);
  beacon.start();
  beacon.stop();
  spin(500);
  EXPECT_FALSE(beacon.advertising());
  EXPECT_TRUE(advertised().empty());

  // Started again: registered as if nothing had happened.
  beacon.start();
  EXPECT_TRUE(spinUntil([&] { return beacon.advertising(); }, 5000));
  EXPECT_EQ(advertised().size(), 1u);
}

TEST(QuickShareBeaconWithoutBluezTest, StartingDoesNothingAndNeverWaits) {
  testing::PrivateBuses buses;  // a system bus without BlueZ
  FastInitBeacon beacon(buses.system());
  beacon.start();
  spin(300);
  EXPECT_FALSE(beacon.advertising());
  beacon.stop();
}

}  // namespace
}  // namespace tavrin
