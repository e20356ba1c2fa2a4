// GSConnect through its stand-in, held to GLib's own interface files.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>

#include "tests/qt/nearby_sharing_fixture.h"

namespace tavrin {
namespace {

using testing::NearbySharingTest;
using testing::spin;
using testing::spinUntil;

TEST_F(NearbySharingTest, GsconnectSharesEachFileThroughTheDevicesAction) {
  buses.startMock({"--gsconnect", "--gs-devices", "7f3a:Pixel 8"});
  makeServices();
  auto service = lookUp();
  ASSERT_TRUE(service);
  service->setDelegate(verdicts);
  const auto items = shots({"b 1.png", "a#2.png"});
  service->send(items);
  DeviceWindow* window = sendFromWindow(1);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->devices().at(0).transport, "GSConnect");
  ASSERT_TRUE(verdictArrived());
  EXPECT_FALSE(verdicts->seen[0]) << verdicts->seen[0]->reason;
  std::vector<std::string> shared;
  for (const auto& call : buses.mockCalls()) {
    if (call.find("\"Activate\"") == std::string::npos) continue;
    EXPECT_NE(call.find("/org/gnome/Shell/Extensions/GSConnect/Device/7f3a"), std::string::npos);
    EXPECT_NE(call.find("\"action\": \"shareFile\""), std::string::npos) << call;
    shared.push_back(call.substr(call.find("\"parameter\"")));
  }
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_NE(shared[0].find(home.path("Shots/b 1.png") + "\", false"), std::string::npos)
      << shared[0];
  EXPECT_NE(shared[1].find(home.path("Shots/a#2.png") + "\", false"), std::string::npos)
      << shared[1];
}

TEST_F(NearbySharingTest, ACancelledGsconnectBatchSharesNoMoreOfItsFilesAndTheNextSendGoes) {
  buses.startMock({"--gsconnect", "--gs-devices", "7f3a:Pixel 8"});
  GsconnectTransport gsconnect(buses.session(), 2000);
  ASSERT_TRUE(spinUntil([&] { return !gsconnect.devices().empty(); }, 3000));
  const NearbyDevice device = gsconnect.devices().at(0);
  const auto activations = [&] {
    std::vector<std::string> files;
    for (const auto& call : buses.mockCalls()) {
      if (call.find("\"Activate\"") != std::string::npos)
        files.push_back(call.substr(call.find("\"parameter\"")));
    }
    return files;
  };
  int verdicts = 0;
  Transport::Handlers first;
  first.done = [&](const SendOutcome&) { ++verdicts; };
  gsconnect.send(device, shots({"1.png", "2.png", "3.png"}), std::move(first));
  ASSERT_TRUE(spinUntil([&] { return activations().size() == 1; }, 3000));
  gsconnect.cancel();  // between the batch's files; at once the next send
  bool done = false;
  Transport::Handlers next;
  next.done = [&](const SendOutcome& outcome) { done = outcome.status.ok(); };
  gsconnect.send(device, shots({"later.png"}), std::move(next));
  ASSERT_TRUE(spinUntil([&] { return done; }, 3000));
  spin(1000);  // what the cancelled batch would still have shared
  const auto shared = activations();
  ASSERT_EQ(shared.size(), 2u) << "the cancelled batch went on";
  EXPECT_NE(shared[1].find(home.path("Shots/later.png")), std::string::npos) << shared[1];
  EXPECT_EQ(verdicts, 0) << "the cancelled send was told its verdict";
}

// The stand-in must refuse what GLib's action exporter refuses, or a wrongly wrapped
// parameter passes here and fails at every real GSConnect.
TEST_F(NearbySharingTest, GsconnectStandInRefusesAParameterOfAnotherType) {
  buses.startMock({"--gsconnect", "--gs-devices", "7f3a:Pixel 8"});
  QDBusArgument file;
  file.beginStructure();
  file << QString("/tmp/a.png") << false;
  file.endStructure();
  const struct {
    const char* form;
    QVariant parameter;
    bool accepted;
  } cases[] = {
      {"(sb) in av", QVariant::fromValue(file), true},
      {"v around (sb) in av", QVariant::fromValue(QDBusVariant(QVariant::fromValue(file))), false},
      {"s in av", QVariant(QString("/tmp/a.png")), false},
  };
  for (const auto& c : cases) {
    const auto call =
        QDBusMessage::createMethodCall("org.gnome.Shell.Extensions.GSConnect",
                                       "/org/gnome/Shell/Extensions/GSConnect/Device/7f3a",
                                       "org.gtk.Actions", "Activate")
        << QString("shareFile") << QVariantList{c.parameter} << QVariantMap();
    const QDBusMessage reply = buses.session().call(call, QDBus::Block, 2000);
    if (c.accepted) {
      EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
          << c.form << ": " << reply.errorMessage().toStdString();
    } else {
      EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs") << c.form;
      EXPECT_TRUE(reply.errorMessage().startsWith("Invalid parameter for action 'shareFile'"))
          << c.form << ": " << reply.errorMessage().toStdString();
    }
  }
}

}  // namespace
}  // namespace tavrin
