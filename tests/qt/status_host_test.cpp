// Telling GNOME Shell's AppIndicator host (double click) from the others, by who owns what on
// the session bus.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "platform/qt/status_host.h"
#include "tests/qt/private_buses.h"

namespace tavrin {
namespace {

TEST(StatusHost, GnomeShellsOwnWatcherOrGnomeShellWithoutOneActivatesOnADoubleClick) {
  const struct {
    const char* desktop;
    // Names in one inner list share an owner. That alone separates the first case from the third:
    // the same two names, held by one connection or by two.
    std::vector<std::vector<const char*>> connections;  // the names each connection owns
    IconClick click;
  } cases[] = {
      {"GNOME Shell with its AppIndicator host",
       {{"org.gnome.Shell", "org.kde.StatusNotifierWatcher"}},
       IconClick::double_},
      {"GNOME Shell before the extension is on", {{"org.gnome.Shell"}}, IconClick::double_},
      {"a watcher of its own beside GNOME Shell",
       {{"org.gnome.Shell"}, {"org.kde.StatusNotifierWatcher"}},
       IconClick::single},
      {"Plasma", {{"org.kde.StatusNotifierWatcher"}}, IconClick::single},
      {"no host at all", {}, IconClick::single},
  };
  for (const auto& c : cases) {
    // New buses for each case, so that no name owned in the last one is still taken.
    testing::PrivateBuses buses;
    std::vector<QDBusConnection> owners;
    for (const auto& names : c.connections) {
      // Numbered from the count so far (owner0, owner1): connecting again under a name in use
      // would give back the same connection, and both lists would have one owner.
      const QString id = QString("owner%1").arg(owners.size());
      owners.push_back(QDBusConnection::connectToBus(buses.sessionAddress(), id));
      for (const char* name : names)
        ASSERT_TRUE(owners.back().registerService(name)) << c.desktop << ": " << name;
    }
    EXPECT_EQ(statusHostIconClick(buses.session()), c.click) << c.desktop;
    // Qt keeps a named connection until it is told to drop it, even once its handles are gone;
    // without this the next case's "owner0" would still be the one to this case's bus.
    for (auto& owner : owners) QDBusConnection::disconnectFromBus(owner.name());
  }
}

}  // namespace
}  // namespace tavrin
