// Bluetooth sending against python-dbusmock's BlueZ model (bluez5 template) on a private
// system bus, and its obexd model (bluez5-obex, here with Object Push sessions) installed to
// start on demand on the private session bus, as Debian installs obexd.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <fstream>

#include "nearby/bluetooth/bluetooth_transport.h"
#include "nearby/nearby_sharing.h"
#include "nearby/window/device_window.h"
#include "platform/qt/dbus/dbus_call.h"
#include "tests/qt/private_buses.h"
#include "tests/qt/qt_wait.h"
#include "tests/qt/sharing_test_support.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::spin;
using testing::spinUntil;

constexpr const char* kPhone = "11:22:33:44:55:66";
constexpr const char* kOpp = "00001105-0000-1000-8000-00805f9b34fb";

using testing::deviceWindow;
using testing::Verdicts;

class BluezDbusmockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerDBusTypes();
    buses.startDbusmock("bluez5", true, "org.bluez");
    // (Its log of the calls it got goes to a file: the bus that starts it has no one reading
    // its output.)
    buses.makeActivatable("org.bluez.obex", "/usr/bin/python3 -m dbusmock -l " + obexCalls() +
                                                " --template " TAVRIN_SOURCE_DIR
                                                "/tests/dbus/bluez5_obex_opp.py");
    bluez("AddAdapter", {"hci0", "Laptop"});
    bluez("AddDevice", {"hci0", kPhone, "Phone"});
    bluez("AddDevice", {"hci0", "AA:BB:CC:DD:EE:FF", "Stranger"});  // never paired
    bluez("PairDevice", {"hci0", kPhone, 5898764u});
    // The phone offers Object Push.
    update(buses.system(), "org.bluez", devicePath(kPhone), "org.bluez.Device1",
           {{"UUIDs", QStringList{kOpp}}});
    std::vector<std::unique_ptr<Transport>> transports;
    transports.push_back(
        std::make_unique<BluetoothTransport>(buses.system(), buses.session(), 60000, 3000));
    services = std::make_unique<NearbySharingServices>(std::move(transports));
  }

  static QString devicePath(const char* address) {
    return QString("/org/bluez/hci0/dev_") + QString(address).replace(':', '_');
  }
  QDBusMessage bluez(const char* method, const QVariantList& args) {
    auto call = QDBusMessage::createMethodCall("org.bluez", "/", "org.bluez.Mock", method);
    call.setArguments(args);
    return buses.system().call(call);
  }
  // dbusmock's own way to change properties; it tells the world with PropertiesChanged.
  static void update(QDBusConnection bus, const QString& service, const QString& path,
                     const QString& interface, const QVariantMap& properties) {
    auto call = QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Mock",
                                               "UpdateProperties");
    call << interface << properties;
    bus.call(call);
  }
  std::shared_ptr<SharingService> lookUp() {
    std::shared_ptr<SharingService> service;
    spinUntil([&] { return (service = services->nearbySharing()) != nullptr; }, 5000);
    return service;
  }
  std::vector<std::string> listed(const std::vector<std::string>& items) {
    auto service = lookUp();
    if (!service) return {"(no service)"};
    spin(300);
    if (!service->canSend(items)) return {};
    service->setDelegate(std::make_shared<Verdicts>());
    service->send(items);
    DeviceWindow* window = nullptr;
    spinUntil([&] { return (window = deviceWindow()) != nullptr; });
    std::vector<std::string> names;
    for (const auto& d : window->devices()) names.push_back(d.name);
    window->findChild<QPushButton*>("cancel")->click();
    spin(50);
    return names;
  }
  // The transfers that obexd's model holds, by path.
  QStringList transfers() {
    auto call = QDBusMessage::createMethodCall(
        "org.bluez.obex", "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
    const auto reply = buses.session().call(call);
    QStringList paths;
    const auto objects = qdbus_cast<DBusManagedObjects>(reply.arguments().value(0));
    for (auto it = objects.begin(); it != objects.end(); ++it) {
      if (it.value().contains("org.bluez.obex.Transfer1")) paths << it.key().path();
    }
    paths.sort();
    return paths;
  }
  void step(const QString& transfer, bool complete) {
    auto call = QDBusMessage::createMethodCall("org.bluez.obex", transfer,
                                               "org.bluez.obex.transfer1.Mock", "UpdateStatus");
    call << complete;
    buses.session().call(call);
  }
  // The items offered, and sent from the window to its first device (the phone); the window,
  // or null when none listed it.
  DeviceWindow* sendToThePhone(SharingService& service, const std::vector<std::string>& items) {
    service.send(items);
    DeviceWindow* window = nullptr;
    if (!spinUntil([&] { return (window = deviceWindow()) && !window->devices().empty(); }))
      return nullptr;
    window->findChild<QListWidget*>("devices")->setCurrentRow(0);
    window->findChild<QPushButton*>("send")->click();
    return window;
  }
  std::string obexCalls() const { return home.path("obexd-calls.log"); }
  // How often obexd's model was called with `method` (its log: "TIME METHOD ARGUMENTS").
  int obexdCalls(const std::string& method) const {
    std::ifstream log(obexCalls());
    int count = 0;
    std::string time, name;
    for (std::string rest; log >> time >> name && std::getline(log, rest);) count += name == method;
    return count;
  }
  std::vector<std::string> shots(std::initializer_list<const char*> names) {
    std::vector<std::string> urls;
    for (const char* n : names) {
      urls.push_back(home.write(std::string("Shots/") + n, std::string(100, 'x')));
    }
    return urls;
  }

  testing::TempHome home;
  testing::PrivateBuses buses;
  std::unique_ptr<NearbySharingServices> services;
};

TEST_F(BluezDbusmockTest, ListsOnlyWhatCanReceiveNow) {
  const auto items = shots({"a.png"});
  EXPECT_EQ(listed(items), std::vector<std::string>{"Phone"});  // not the unpaired stranger
  bluez("BlockDevice", {"hci0", kPhone});
  EXPECT_EQ(listed(items), std::vector<std::string>{});
  update(buses.system(), "org.bluez", devicePath(kPhone), "org.bluez.Device1",
         {{"Blocked", false}});
  EXPECT_EQ(listed(items), std::vector<std::string>{"Phone"});
  update(buses.system(), "org.bluez", "/org/bluez/hci0", "org.bluez.Adapter1",
         {{"Powered", false}});
  EXPECT_EQ(listed(items), std::vector<std::string>{});
  update(buses.system(), "org.bluez", "/org/bluez/hci0", "org.bluez.Adapter1", {{"Powered", true}});
  EXPECT_EQ(listed(items), std::vector<std::string>{"Phone"});
  bluez("RemoveAdapterWithDevices", {"hci0"});
  EXPECT_EQ(listed(items), std::vector<std::string>{});
}

TEST_F(BluezDbusmockTest, SendsEachFileThroughObexdStartedOnDemandWithProgress) {
  auto service = lookUp();
  ASSERT_TRUE(service) << "obexd that the bus can start counts as present";
  auto verdicts = std::make_shared<Verdicts>();
  service->setDelegate(verdicts);
  const auto items = shots({"a.png", "b.png"});
  ASSERT_TRUE(spinUntil([&] { return service->canSend(items); }));
  DeviceWindow* window = sendToThePhone(*service, items);
  ASSERT_TRUE(window);
  for (int file = 0; file < 2; ++file) {
    ASSERT_TRUE(spinUntil([&] { return transfers().size() == file + 1; }, 5000)) << file;
    step(transfers().back(), false);
    spin(50);
    EXPECT_TRUE(verdicts->seen.empty());
    EXPECT_EQ(window->findChild<QProgressBar*>()->format(), QString("File %1 of 2").arg(file + 1));
    step(transfers().back(), true);
  }
  ASSERT_TRUE(spinUntil([&] { return !verdicts->seen.empty(); }, 5000));
  EXPECT_FALSE(verdicts->seen[0]) << verdicts->seen[0]->reason;
}

// A file counts as sent once obexd says its transfer is complete, and not before: when the
// second of two fails, the first is sent and the second is not.
TEST_F(BluezDbusmockTest, AFailureAfterACompleteTransferKeepsThatFileSent) {
  auto service = lookUp();
  ASSERT_TRUE(service);
  auto verdicts = std::make_shared<Verdicts>();
  service->setDelegate(verdicts);
  const auto items = shots({"a.png", "b.png"});
  ASSERT_TRUE(spinUntil([&] { return service->canSend(items); }));
  DeviceWindow* window = sendToThePhone(*service, items);
  ASSERT_TRUE(window);
  ASSERT_TRUE(spinUntil([&] { return transfers().size() == 1; }, 5000));
  step(transfers().back(), true);
  ASSERT_TRUE(spinUntil([&] { return transfers().size() == 2; }, 5000));
  update(buses.session(), "org.bluez.obex", transfers().back(), "org.bluez.obex.Transfer1",
         {{"Status", "error"}});
  ASSERT_TRUE(spinUntil([&] { return !verdicts->seen.empty(); }, 5000));
  EXPECT_FALSE(verdicts->seen[0]);
  EXPECT_EQ(verdicts->shared, std::vector<std::string>{items[0]});
}

TEST_F(BluezDbusmockTest, ATransferErrorAndACancelAreReported) {
  for (const bool cancel : {false, true}) {
    auto service = lookUp();  // one presentation each, as the controller asks
    ASSERT_TRUE(service);
    auto verdicts = std::make_shared<Verdicts>();
    service->setDelegate(verdicts);
    const auto items = shots({"a.png"});
    const int before = transfers().size();
    DeviceWindow* window = sendToThePhone(*service, items);
    ASSERT_TRUE(window);
    ASSERT_TRUE(spinUntil([&] { return transfers().size() > before; }, 5000));
    if (cancel) {
      // Under way (the progress shows that Tavrin knows the transfer), then called back.
      step(transfers().back(), false);
      ASSERT_TRUE(spinUntil([&] { return window->findChild<QProgressBar*>()->value() > 0; }));
      window->findChild<QPushButton*>("cancel")->click();
    } else {
      update(buses.session(), "org.bluez.obex", transfers().back(), "org.bluez.obex.Transfer1",
             {{"Status", "error"}});
    }
    ASSERT_TRUE(spinUntil([&] { return !verdicts->seen.empty(); }, 5000)) << cancel;
    ASSERT_TRUE(verdicts->seen[0]);
    EXPECT_EQ(verdicts->seen[0]->cancelled(), cancel);
    if (!cancel) {
      EXPECT_EQ(verdicts->seen[0]->reason,
                "Sending 1 of 1 to " + testing::isolated("Phone") + " failed.");
    } else {
      // The device would otherwise go on receiving what the user called back.
      // (Two sessions removed: this presentation's and the one before.)
      EXPECT_TRUE(spinUntil([&] {
        return obexdCalls("Cancel") == 1 && obexdCalls("RemoveSession") == 2;
      })) << "Cancel "
          << obexdCalls("Cancel") << ", RemoveSession " << obexdCalls("RemoveSession");
    }
    spin(100);
  }
}

}  // namespace
}  // namespace tavrin
