// The nearby-sharing service against mock KDE Connect and BlueZ services on private buses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/file_url.h"
#include "nearby/bluetooth/bluetooth_transport.h"
#include "nearby/gsconnect/gsconnect_transport.h"
#include "nearby/kdeconnect/kde_connect_transport.h"
#include "nearby/nearby_sharing.h"
#include "nearby/window/device_window.h"
#include "platform/qt/desktop_notice.h"
#include "tests/qt/nearby_sharing_fixture.h"
#include "tests/qt/private_buses.h"
#include "tests/qt/qt_wait.h"
#include "tests/qt/sharing_test_support.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

using testing::spin;
using testing::spinUntil;

using testing::deviceWindow;
using testing::NearbySharingTest;
using testing::Verdicts;

// With nothing on either private bus, none of the three transports finds a service, and
// nearbySharing() must stay null. The mock then brings BlueZ up after the transports exist, so a
// service arriving late is covered as well.
TEST_F(NearbySharingTest, NoTransportGivesNoService) {
  makeServices();
  spin(300);
  EXPECT_FALSE(services->nearbySharing());
  buses.startMock({"--bluez", "--bt-devices", "AA:BB:CC:DD:EE:FF|Phone"});  // no OBEX daemon
  spin(300);
  EXPECT_FALSE(services->nearbySharing());
}

// The desktop makes the transports at the first send: their services have not answered yet
// when the service is asked for, and their devices come while the window is open.
TEST_F(NearbySharingTest, TransportsMadeJustNowAreKeptUntilTheirServicesAnswer) {
  // The mock has to be up before makeServices(), so that the transports have something to wait for
  // when the service is asked for right after.
  buses.startMock({"--kdeconnect", "--kde-devices", "abc123:Pixel 8", "--bluez", "--bt-devices",
                   "AA:BB:CC:DD:EE:FF|Headset"});  // BlueZ without OBEX: not a way to send
  makeServices();
  // Asked for directly, since lookUp() waits until no transport is settling() and would skip the
  // very state tested here.
  auto service = services->nearbySharing();
  ASSERT_TRUE(service);
  const auto items = shots({"a.png"});
  // No device is known at this point. A transport still waiting for its answer has to count as a
  // possible way to send, or the user would be refused too early.
  EXPECT_TRUE(service->canSend(items));
  service->setDelegate(verdicts);
  service->send(items);
  DeviceWindow* window = nullptr;
  // The window can open with an empty list and fill later, so both are awaited. The condition also
  // stores the window for the lines below.
  ASSERT_TRUE(spinUntil([&] { return (window = deviceWindow()) && !window->devices().empty(); }));
  spin(300);  // every service has answered
  // Checked only after the wait above, since a Headset entry arriving late would slip past an
  // immediate count.
  ASSERT_EQ(window->devices().size(), 1u);
  EXPECT_EQ(window->devices()[0].name, "Pixel 8");
  EXPECT_EQ(window->devices()[0].transport, "KDE Connect");
  window->findChild<QListWidget*>("devices")->setCurrentRow(0);
  window->findChild<QPushButton*>("send")->click();
  ASSERT_TRUE(verdictArrived());
  // Each entry in seen is an optional failure: empty means the send succeeded, filled carries the
  // reason.
  EXPECT_FALSE(verdicts->seen[0]);  // sent
  // Once they have answered, services that do not run are no reason for a service.
  buses.stopMock();
  // The loss of the mock reaches the transports through the event loop, so this is polled and not
  // read once.
  EXPECT_TRUE(spinUntil([&] { return !services->nearbySharing(); }));
}

// Follows one send from canSend() through the window to the logged D-Bus call, with two devices so
// that a wrong choice of target shows.
TEST_F(NearbySharingTest, KdeConnectSendsTheExactUrlsInOrder) {
  buses.startMock({"--kdeconnect", "--kde-devices", "abc123:Pixel 8", "def456:Laptop"});
  makeServices();
  auto service = lookUp();
  ASSERT_TRUE(service);
  // A space and a # both need escaping in a file URL; a bare # would start a fragment and cut the
  // name short. The names are not in alphabetical order, so any sorting on the way would fail the
  // comparison below.
  const auto items = shots({"b 1.png", "a#2.png"});
  EXPECT_TRUE(spinUntil([&] { return service->canSend(items); }));
  // Neither a path with no file nor a folder can be sent; the folder ends in .png to show that the
  // name does not decide.
  EXPECT_FALSE(service->canSend({home.path("Shots/missing.png")}));
  EXPECT_FALSE(service->canSend({home.mkdir("Shots/folder.png")}));

  service->setDelegate(verdicts);
  service->send(items);
  // Row 1 is the second device, def456:Laptop. Choosing row 0 would also pass with code that
  // ignores the selection.
  DeviceWindow* window = sendFromWindow(2, 1);
  ASSERT_TRUE(window);
  std::vector<std::string> names;
  for (const auto& d : window->devices()) names.push_back(d.name + " / " + d.transport);
  EXPECT_EQ(names, (std::vector<std::string>{"Pixel 8 / KDE Connect", "Laptop / KDE Connect"}));
  ASSERT_TRUE(verdictArrived());
  ASSERT_EQ(verdicts->seen.size(), 1u);
  EXPECT_FALSE(verdicts->seen[0]);  // success
  const auto calls = buses.mockCalls();
  // The share is the last thing asked of the mock, so it is the last call in the log.
  const std::string share = calls.back();
  EXPECT_NE(share.find(R"("device": "def456")"), std::string::npos) << share;
  // KDE Connect takes URLs.
  const std::string expected =
      "\"urls\": [\"" + fileUrlFromPath(items[0]) + "\", \"" + fileUrlFromPath(items[1]) + "\"]";
  EXPECT_NE(share.find(expected), std::string::npos) << share;
  // The first logged call is the device query; it has to ask for devices that are both reachable
  // and paired.
  EXPECT_NE(calls.front().find(R"("reachable": true, "paired": true)"), std::string::npos);
  // The window closes through the event loop, so it gets a moment before it is looked for.
  spin(100);
  EXPECT_FALSE(deviceWindow());
}

// Gives `to` the modification time of `from`, to the nanosecond.
void sameTimeAs(const std::string& from, const std::string& to) {
  // A failed ASSERT in this helper returns from the helper alone; the calling test goes on, though
  // it is marked as failed.
  struct stat info {};
  ASSERT_EQ(::stat(from.c_str(), &info), 0);
  // utimensat takes the access time first and the modification time second.
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, to.c_str(), times, 0), 0);
}

// Each row alters b.png between the opening of the window and the click on send, while a.png stays
// as it was. The whole send must be refused, not just the altered file. One set of services serves
// all the rounds.
TEST_F(NearbySharingTest, AFileChangedWhileTheWindowWasOpenIsNotSent) {
  buses.startMock({"--kdeconnect", "--kde-devices", "abc:Phone"});
  makeServices();
  // Lies outside Shots, as the target that the link in the first row points to.
  const std::string secret = home.write("secret", "key");
  const struct {
    const char* what;
    std::function<void(const std::string&)> change;
  } changes[] = {
      {"swapped for a link",
       [&](const std::string& path) {
         // create_symlink() fails when the path exists, so the file has to go first.
         std::filesystem::remove(path);
         std::filesystem::create_symlink(secret, path);
       }},
      {"deleted", [](const std::string& path) { std::filesystem::remove(path); }},
      {"replaced by another file",
       [&](const std::string& path) {
         home.write("other.png", "png");  // same size, another file
         // The rename puts another file under the same name in one step, so the path is never
         // missing.
         std::filesystem::rename(home.path("other.png"), path);
       }},
      {"rewritten in place",
       [&](const std::string& path) {
         spin(20);  // a later modification time
         // Opening with in and out together does not truncate. shots() writes a file's name as its
         // content, so "b.png" becomes "PNGng": the same file with the same 5 bytes of length, and
         // only the modification time differs.
         std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << "PNG";
       }},
      // What a copy keeps, or a writer puts back: only the file itself, or its size, tells.
      {"replaced by another file with its time",
       [&](const std::string& path) {
         const std::string other = home.write("other.png", "b.png");  // its very bytes
         // The time must be copied before the rename, which does away with the file it is read
         // from. Content, size and time then all match, leaving only the file's identity to tell
         // them apart.
         sameTimeAs(path, other);
         std::filesystem::rename(other, path);
       }},
      {"grown in place, its time put back",
       [&](const std::string& path) {
         // An empty file serves to remember the modification time while the real one is being
         // written to.
         const std::string before = home.write("before", "");
         sameTimeAs(path, before);
         // Appending takes the file from 5 bytes to 9. With its time restored by the next line,
         // the size is what gives the change away.
         std::ofstream(path, std::ios::binary | std::ios::app) << "more";
         sameTimeAs(before, path);
       }},
  };
  for (const auto& c : changes) {
    auto service = lookUp();
    ASSERT_TRUE(service);
    // A delegate of its own for each round, so that a verdict from an earlier one cannot satisfy
    // the wait below.
    auto verdictsHere = std::make_shared<Verdicts>();
    service->setDelegate(verdictsHere);
    // After the first round this is a link to secret, which a plain write could follow. Removing a
    // path that does not exist is no error, so the first round and the one after "deleted" pass
    // through here too.
    std::filesystem::remove(home.path("Shots/b.png"));  // what the last round left there
    const auto items = shots({"a.png", "b.png"});
    ASSERT_TRUE(spinUntil([&] { return service->canSend(items); }));
    service->send(items);
    ASSERT_TRUE(spinUntil([] { return deviceWindow() != nullptr; }));
    // The change has to come after send(), when the files have been offered, and before the click
    // that hands them over.
    c.change(home.path("Shots/b.png"));
    DeviceWindow* window = deviceWindow();
    window->findChild<QListWidget*>("devices")->setCurrentRow(0);
    window->findChild<QPushButton*>("send")->click();
    ASSERT_TRUE(spinUntil([&] { return !verdictsHere->seen.empty(); })) << c.what;
    ASSERT_TRUE(verdictsHere->seen[0]) << c.what;
    // The reason must name the file that changed, not the first of the list.
    EXPECT_EQ(verdictsHere->seen[0]->reason,
              "b.png changed or went away after it was offered, so nothing was sent.");
    // Gives this round's window time to go, so that the next round's deviceWindow() does not find
    // it.
    spin(50);
  }
  // The log covers all the rounds, so one stray share in any of them fails here, even one with
  // a.png alone.
  for (const auto& call : buses.mockCalls()) {
    EXPECT_EQ(call.find("shareUrls"), std::string::npos) << "nothing was handed over: " << call;
  }
}

// A change of metadata alone (mode, extended attribute, a new hard link) is no change of the
// file the user saw: it is sent.
TEST_F(NearbySharingTest, AChangeOfMetadataAloneStillSends) {
  // The counterpart of the test above: a check strict enough to catch a swapped file must still
  // let these changes through.
  buses.startMock({"--kdeconnect", "--kde-devices", "abc:Phone"});
  makeServices();
  auto service = lookUp();
  ASSERT_TRUE(service);
  service->setDelegate(verdicts);
  const auto items = shots({"a.png"});
  service->send(items);
  ASSERT_TRUE(spinUntil([] { return deviceWindow() != nullptr; }));
  ::chmod(items[0].c_str(), 0640);
  // Like the chmod, a new link moves the inode's change time but not its modification time, size
  // or identity. A comparison that took in the change time would refuse this send.
  std::filesystem::create_hard_link(items[0], home.path("Shots/a-link.png"));
  ASSERT_TRUE(sendFromWindow(1));
  ASSERT_TRUE(verdictArrived());
  EXPECT_FALSE(verdicts->seen[0]) << verdicts->seen[0]->reason;
  EXPECT_TRUE(logged("shareUrls"));
}

// KDE Connect says nothing of when it has read a file: what it was given stays held after the
// verdict, for the while it may still read it.
TEST_F(NearbySharingTest, KdeConnectsFilesStayHeldAfterItsVerdict) {
  buses.startMock({"--kdeconnect", "--kde-devices", "abc:Phone"});
  // Built by hand, because makeServices() has no way to pass the folder for held files. `made`
  // stays empty here, so lookUp() waits for no transport to settle and takes the first service it
  // is given.
  std::vector<std::unique_ptr<Transport>> transports;
  transports.push_back(std::make_unique<KdeConnectTransport>(
      buses.session(), [this] { return buses.sessionAddress().toStdString(); }, 2000));
  const std::string held = home.path("support/sending");
  services = std::make_unique<NearbySharingServices>(std::move(transports),
                                                     QDBusConnection(QString()), held);
  auto service = lookUp();
  ASSERT_TRUE(service);
  service->setDelegate(verdicts);
  service->send(shots({"a.png"}));
  ASSERT_TRUE(sendFromWindow(1));
  ASSERT_TRUE(verdictArrived());
  ASSERT_FALSE(verdicts->seen[0]) << verdicts->seen[0]->reason;
  // Leaves time for a cleanup tied to the verdict to run; looking at once could find a file that
  // is about to go.
  spin(300);
  bool kept = false;
  // Each send has a folder of its own under `held`, with the files in it under their own names.
  for (const auto& send : std::filesystem::directory_iterator(held))
    kept = kept || std::filesystem::exists(send.path() / "a.png");
  EXPECT_TRUE(kept) << "the file KDE Connect may still read went at its verdict";
}

// The devices that each service lists: only those that can receive now.
std::vector<std::string> listedNames(const std::shared_ptr<SharingService>& service,
                                     const std::vector<std::string>& items) {
  // Opens the window only to read its list, then cancels. The caller sets the delegate beforehand.
  // If no window comes, the result is empty and the caller's comparison fails.
  service->send(items);
  std::vector<std::string> names;
  DeviceWindow* window = nullptr;
  spinUntil([&] { return (window = deviceWindow()) != nullptr; });
  spin(300);  // every answer in
  if (window) {
    for (const auto& d : window->devices()) names.push_back(d.name);
    window->findChild<QPushButton*>("cancel")->click();
  }
  // Lets the cancelled window close before the next case looks for one.
  spin(50);
  return names;
}

// Runs each transport with devices that can receive next to ones that cannot. The two rows with an
// empty list have a phone but no usable Bluetooth adapter.
TEST_F(NearbySharingTest, OnlyDevicesThatCanReceiveNowAreListed) {
  const struct {
    std::vector<std::string> mock;
    std::vector<std::string> listed;
  } cases[] = {
      {{"--kdeconnect", "--kde-devices", "a:Phone", "b:Tablet:noshare"}, {"Phone"}},
      {{"--gsconnect", "--gs-devices", "a:Pixel", "b:Tablet:noshare", "c:Watch:offline"},
       {"Pixel"}},
      {{"--bluez", "--obex", "--bt-devices", "11:Headset|Blocked|1|1|1", "22:Phone|Phone|1|1|0",
        "33:Speaker|Speaker|1|0"},
       {"Phone"}},
      {{"--bluez", "--obex", "--bt-adapter", "off", "--bt-devices", "22|Phone"}, {}},
      {{"--bluez", "--obex", "--bt-adapter", "none", "--bt-devices", "22|Phone"}, {}},
  };
  const auto items = shots({"a.png"});
  for (const auto& c : cases) {
    buses.startMock(c.mock);
    // Fresh transports for each case, so that no device learnt from the previous mock is carried
    // over.
    makeServices();
    auto service = lookUp();
    ASSERT_TRUE(service) << c.mock[0];
    // The cancel in listedNames() produces a verdict that nobody here looks at.
    service->setDelegate(std::make_shared<Verdicts>());
    spin(300);
    // The service exists as soon as its transport does, even without a device; canSend() is what
    // turns false then.
    if (c.listed.empty()) {
      EXPECT_FALSE(service->canSend(items)) << "no device: " << c.mock[0];
    } else {
      EXPECT_EQ(listedNames(service, items), c.listed) << c.mock[0];
    }
    buses.stopMock();
  }
}

// The mock gets no --obex, so nothing provides OBEX when the service is looked up. The first test
// has the same BlueZ without an activatable obexd and gets no service.
TEST_F(NearbySharingTest, BluetoothStartsObexdThatIsOnlyActivatable) {
  buses.makeObexActivatable({});
  buses.startMock({"--bluez", "--bt-devices", "22|Phone"});
  makeServices();
  auto service = lookUp();
  ASSERT_TRUE(service) << "obexd that the bus can start counts as present";
  service->setDelegate(verdicts);
  service->send(shots({"a.png"}));
  ASSERT_TRUE(sendFromWindow(1));
  ASSERT_TRUE(verdictArrived());
  EXPECT_FALSE(verdicts->seen[0]) << verdicts->seen[0]->reason;
  // Proves that the send got as far as asking the started daemon for a session.
  EXPECT_TRUE(logged("CreateSession"));
}

// When the error carries no text, the user still gets a complete sentence, with a fixed phrase
// where the message would stand.
TEST_F(NearbySharingTest, ARefusalWithoutAMessageIsNamedByItsError) {
  buses.startMock(
      {"--bluez", "--obex", "--obex-session", "fail-empty", "--bt-devices", "22|Phone"});
  makeServices();
  auto service = lookUp();
  ASSERT_TRUE(service);
  service->setDelegate(verdicts);
  service->send(shots({"a.png"}));
  ASSERT_TRUE(sendFromWindow(1));
  ASSERT_TRUE(verdictArrived());
  ASSERT_TRUE(verdicts->seen[0]);
  EXPECT_EQ(verdicts->seen[0]->reason,
            "Could not connect to " + testing::isolated("Phone") + ": it gave no reason");
}

TEST_F(NearbySharingTest, CancelOrClosingTheWindowIsACancellation) {
  buses.startMock({"--kdeconnect", "--kde-devices", "abc:Phone"});
  makeServices();
  auto service = lookUp();
  ASSERT_TRUE(service);
  service->setDelegate(verdicts);
  service->send(shots({"a.png"}));
  ASSERT_TRUE(spinUntil([] { return deviceWindow() != nullptr; }));
  deviceWindow()->findChild<QPushButton*>("cancel")->click();
  ASSERT_TRUE(verdictArrived());
  // A click on cancel also closes the window, and the two must not be reported as two verdicts.
  spin(50);
  ASSERT_EQ(verdicts->seen.size(), 1u);
  ASSERT_TRUE(verdicts->seen[0]);
  // A cancellation arrives as a filled entry like a failure does; cancelled() is what tells them
  // apart.
  EXPECT_TRUE(verdicts->seen[0]->cancelled());
}

TEST_F(NearbySharingTest, KdeConnectRefusalAndVanishingDaemonAreFailures) {
  for (const char* behaviour : {"fail", "vanish"}) {
    buses.startMock({"--kdeconnect", "--kde-devices", "abc:Pixel", "--kde-share", behaviour});
    // verdictArrived() only asks whether seen is empty, so an entry left from the first round
    // would end the second one's wait at once.
    verdicts->seen.clear();
    makeServices();
    auto service = lookUp();
    ASSERT_TRUE(service) << behaviour;
    service->setDelegate(verdicts);
    service->send(shots({"a.png"}));
    ASSERT_TRUE(sendFromWindow(1)) << behaviour;
    ASSERT_TRUE(verdictArrived()) << behaviour;
    // A daemon that vanishes during a call could be noticed both as a failed call and as a lost
    // service; the wait gives a second verdict time to show up.
    spin(300);
    ASSERT_EQ(verdicts->seen.size(), 1u) << behaviour;
    ASSERT_TRUE(verdicts->seen[0]);
    EXPECT_FALSE(verdicts->seen[0]->cancelled());
    // The user must be able to tell from the reason which device the send was meant for.
    EXPECT_NE(verdicts->seen[0]->reason.find("Pixel"), std::string::npos)
        << verdicts->seen[0]->reason;
    buses.stopMock();
  }
}

// Where a job view server runs, kdeconnectd's report of the transfer decides: sent when its
// job ends without an error, nothing when it fails or stops moving. A transfer it never shows
// (one too short to be shown, or only some other job) is only handed over.
TEST_F(NearbySharingTest, KdeConnectsJobDecidesWhatArrived) {
  const struct {
    std::vector<std::string> mock;
    Reason reason;
    std::optional<bool> confirmed;  // of a success
    const char* words;              // of a failure
  } cases[] = {
      {{"--job-views", "--kde-job", "ok"}, Reason::ok, true, ""},
      {{"--job-views", "--kde-job", "fail"}, Reason::failed, {}, "Failed to send packet"},
      {{"--job-views", "--kde-job", "stall"}, Reason::stalled, {}, "Pixel stopped taking"},
      {{"--job-views", "--kde-job", "other"}, Reason::ok, false, ""},
      {{"--job-views", "--kde-job", "late"}, Reason::ok, false, ""},
      {{"--kde-job", "ok"}, Reason::ok, false, ""},  // nothing shows kdeconnectd's jobs
  };
  for (const auto& c : cases) {
    const std::string what = c.mock.size() > 1 ? c.mock.back() : "no job view server";
    std::vector<std::string> mock = {"--kdeconnect", "--kde-devices", "abc:Pixel"};
    mock.insert(mock.end(), c.mock.begin(), c.mock.end());
    buses.startMock(mock);
    // Used directly, without the service and window around it, because the outcome's confirmed and
    // delivered fields do not show in a delegate's verdict.
    KdeConnectTransport kde(
        buses.session(), [this] { return buses.sessionAddress().toStdString(); }, 1000, 1500);
    ASSERT_TRUE(spinUntil([&] { return !kde.devices().empty(); }, 3000)) << what;
    // The transport has to be following transfers before the send begins, or a job could go
    // unnoticed and a good transfer would end unconfirmed. The last row has no job view server, so
    // there is nothing to wait for.
    if (c.mock.front() == "--job-views") {
      ASSERT_TRUE(spinUntil([&] { return kde.followsTransfers(); }, 3000)) << what;
    }
    std::optional<SendOutcome> outcome;
    Transport::Handlers handlers;
    handlers.done = [&](const SendOutcome& o) { outcome = o; };
    kde.send(kde.devices().at(0), shots({"one.png", "two #2.png"}), std::move(handlers));
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }, 8000)) << what;
    EXPECT_EQ(outcome->status.reason(), c.reason) << what;
    EXPECT_FALSE(outcome->delivered) << what << ": a part of a failed transfer counted";
    if (c.reason == Reason::ok) {
      // Only a job seen to end without an error confirms the send. For "other", "late" and the row
      // without a server the send is still ok, but confirmed is false.
      EXPECT_EQ(outcome->confirmed, c.confirmed) << what;
    } else {
      // The transport words its own failures and is given the device's name to put in them, as in
      // "Pixel stopped taking".
      EXPECT_NE(kde.failureText(outcome->status, "Pixel").find(c.words), std::string::npos)
          << what << ": " << kde.failureText(outcome->status, "Pixel");
    }
    buses.stopMock();
  }
}

// A name is told as itself, also to a notification server that reads markup in the body.
TEST_F(NearbySharingTest, NamesInANoticeAreTextToEveryNotificationServer) {
  // The same text goes to both servers. The one that reads markup must receive < > and & as
  // entities, or Bob would turn bold; the plain one must receive them untouched, or the user would
  // see the entities.
  const struct {
    bool markup;
    const char* body;
  } servers[] = {{true, "Sent to &lt;b&gt;Bob&lt;/b&gt; &amp; Co"},
                 {false, "Sent to <b>Bob</b> & Co"}};
  for (const auto& server : servers) {
    std::vector<std::string> mock = {"--notifications"};
    if (server.markup) mock.push_back("--body-markup");
    buses.startMock(mock);
    notifyDesktop(buses.session(), "Sent to <b>Bob</b> & Co");
    // The search includes the quotes around the body, so extra text before or after it would not
    // match.
    EXPECT_TRUE(
        spinUntil([&] { return logged(std::string("\"body\": \"") + server.body + "\""); }, 3000))
        << server.markup << ": " << (buses.mockCalls().empty() ? "" : buses.mockCalls().back());
    buses.stopMock();
  }
}

// Runs one push to its end for each way a transfer can finish, and checks the verdict, the files
// attempted and the closing of the session.
TEST_F(NearbySharingTest, BluetoothPushesEachFileAndReportsTheOutcome) {
  const struct {
    const char* outcome;
    bool success;
  } cases[] = {{"complete", true}, {"error", false}, {"stall", false}};
  for (const auto& c : cases) {
    // After address and name come two flags: whether the device is paired and whether it takes
    // files. Unpaired has 0 and 1, Headphones 1 and 0, so only Nokia, which leaves them out, is
    // listed.
    buses.startMock({"--bluez", "--obex", "--bt-outcome", c.outcome, "--bt-devices",
                     "AA:BB:CC:DD:EE:FF|Nokia", "11:22:33:44:55:66|Unpaired|0|1",
                     "22:22:33:44:55:66|Headphones|1|0"});
    verdicts->seen.clear();
    // The stall limit drops from 60000 ms to 400, so that the "stall" row ends well within the
    // 5000 ms that verdictArrived() waits.
    makeServices(400);
    auto service = lookUp();
    ASSERT_TRUE(service);
    const auto items = shots({"one.png", "two.png"});
    service->setDelegate(verdicts);
    service->send(items);
    DeviceWindow* window = sendFromWindow(1);  // only the paired device that takes files
    ASSERT_TRUE(window) << c.outcome;
    EXPECT_EQ(window->devices()[0].name, "Nokia");
    ASSERT_TRUE(verdictArrived()) << c.outcome;
    // Time for the session to be removed and for a second verdict, if one were sent, to arrive.
    spin(200);
    ASSERT_EQ(verdicts->seen.size(), 1u);
    EXPECT_EQ(!verdicts->seen[0].has_value(), c.success) << c.outcome;
    if (!c.success) {
      EXPECT_NE(verdicts->seen[0]->reason.find("Nokia"), std::string::npos);
    }
    std::string log;
    for (const auto& call : buses.mockCalls()) log += call + "\n";
    // The session must go to the chosen address and ask for object push.
    EXPECT_NE(log.find(R"("destination": "AA:BB:CC:DD:EE:FF", "target": "opp")"),
              std::string::npos);
    EXPECT_NE(log.find("one.png"), std::string::npos);
    // Files go one after another, and the first failure ends the send: two.png appears in the log
    // for "complete" but not for "error" or "stall".
    EXPECT_EQ(log.find("two.png") != std::string::npos, c.success) << log;
    // The session is closed after a failure or a stall too, not only after a success.
    EXPECT_NE(log.find("RemoveSession"), std::string::npos) << c.outcome;
    buses.stopMock();
    std::remove((home.path("Shots/one.png")).c_str());
  }
}

// The service is there from the start because BlueZ and OBEX are, although its one device cannot
// receive yet.
TEST_F(NearbySharingTest, ADeviceThatGetsPairedAppears) {
  buses.startMock({"--bluez", "--obex", "--bt-devices", "AA:BB:CC:DD:EE:FF|Nokia|0|1",
                   "--bt-pair-after", "400"});
  makeServices();
  auto service = lookUp();
  ASSERT_TRUE(service);
  const auto items = shots({"a.png"});
  EXPECT_FALSE(service->canSend(items));  // not paired yet: no device
  // The same service object has to change its answer once the mock pairs the device; nothing is
  // made or looked up again.
  EXPECT_TRUE(spinUntil([&] { return service->canSend(items); }, 3000));
}

}  // namespace
}  // namespace tavrin
