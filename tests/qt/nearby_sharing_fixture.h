// A nearby-sharing service with KDE Connect, GSConnect and Bluetooth on private buses, whose
// stand-ins the tests start.
#pragma once

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <memory>

#include "nearby/bluetooth/bluetooth_transport.h"
#include "nearby/gsconnect/gsconnect_transport.h"
#include "nearby/kdeconnect/kde_connect_transport.h"
#include "nearby/nearby_sharing.h"
#include "nearby/window/device_window.h"
#include "tests/qt/private_buses.h"
#include "tests/qt/qt_wait.h"
#include "tests/qt/sharing_test_support.h"
#include "tests/temp_home.h"

namespace tavrin::testing {

class NearbySharingTest : public ::testing::Test {
 protected:
  TempHome home;
  PrivateBuses buses;
  std::shared_ptr<Verdicts> verdicts = std::make_shared<Verdicts>();
  std::unique_ptr<NearbySharingServices> services;
  std::vector<Transport*> made;  // owned by `services`

  void makeServices(int stallMs = 60000) {
    std::vector<std::unique_ptr<Transport>> transports;
    transports.push_back(std::make_unique<KdeConnectTransport>(
        buses.session(), [this] { return buses.sessionAddress().toStdString(); }, 2000));
    transports.push_back(std::make_unique<GsconnectTransport>(
        buses.session(), [this] { return buses.sessionAddress().toStdString(); }, 2000));
    transports.push_back(
        std::make_unique<BluetoothTransport>(buses.system(), buses.session(), stallMs, 2000));
    made.clear();
    for (const auto& transport : transports) made.push_back(transport.get());
    services = std::make_unique<NearbySharingServices>(std::move(transports));
  }
  // The service once every transport has heard from its services.
  std::shared_ptr<SharingService> lookUp() {
    std::shared_ptr<SharingService> service;
    spinUntil(
        [&] {
          service = std::none_of(made.begin(), made.end(),
                                 [](const Transport* t) { return t->settling(); })
                        ? services->nearbySharing()
                        : nullptr;
          return service != nullptr;
        },
        3000);
    return service;
  }
  std::vector<std::string> shots(std::initializer_list<const char*> names) {
    std::vector<std::string> urls;
    for (const char* n : names) urls.push_back(home.write(std::string("Shots/") + n, n));
    return urls;
  }
  // Waits for the device window to list `count` devices, then picks row `row` and sends.
  DeviceWindow* sendFromWindow(size_t count, int row = 0) {
    DeviceWindow* window = nullptr;
    spinUntil([&] { return (window = deviceWindow()) && window->devices().size() == count; });
    if (!window) return nullptr;
    window->findChild<QListWidget*>("devices")->setCurrentRow(row);
    window->findChild<QPushButton*>("send")->click();
    return window;
  }
  bool verdictArrived() {
    return spinUntil([&] { return !verdicts->seen.empty(); }, 5000);
  }
  // Whether the stand-in logged a call with `text` in it.
  bool logged(const std::string& text) {
    const auto calls = buses.mockCalls();
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& call) {
      return call.find(text) != std::string::npos;
    });
  }
};

}  // namespace tavrin::testing
