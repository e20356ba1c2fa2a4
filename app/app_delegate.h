// The one controller: it holds all run-time state and receives every platform callback. Its
// operations are defined across app/, sending/ and dock/. Only the platform's callbacks are
// public: everything else happens in answer to them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/screenshot_scan.h"
#include "core/send_mode.h"
#include "core/shot_file.h"
#include "core/stored_state.h"
#include "platform/platform.h"

namespace tavrin {

class AppDelegate final : public ApplicationDelegate,
                          public SharingServiceDelegate,
                          public std::enable_shared_from_this<AppDelegate> {
 public:
  // Delayed tasks refer to the controller weakly, so it lives in a shared_ptr.
  static std::shared_ptr<AppDelegate> create(Platform& platform);

  // ---- The platform's callbacks ----
  void applicationDidFinishLaunching() override;
  bool applicationShouldHandleReopen(bool force) override;
  Menu applicationDockMenu() override;
  void sharingServiceDidShareItems(SharingService& service,
                                   const std::vector<std::string>& items) override;
  void sharingServiceDidFailToShareItems(SharingService& service,
                                         const std::vector<std::string>& items,
                                         const ShareFailure& failure) override;

  // Seconds without folder events before a look; also how long a screenshot must have been
  // left unchanged before it is offered (a file still being written changes).
  static constexpr double kQuietTime = 1.2;
  // How often to look when no folder watch can be had.
  static constexpr double kRetryTime = 5;

 private:
  explicit AppDelegate(Platform& platform);

  // ---- Run-time state, in this order ----
  SendMode mode = SendMode::multi;
  std::shared_ptr<SharingService> service;  // the presentation under way
  std::vector<ShotFile> pending;            // its files
  bool presenting = false;
  std::optional<HotKeyRef> hotKeyRef;
  std::unique_ptr<OverlayWindow> hudWindow;
  std::shared_ptr<WorkItem> hudWork;
  std::unique_ptr<FolderEventSource> watcher;
  std::string watchedPath;
  std::shared_ptr<WorkItem> scanWork;

  // ---- Launch (app/launch.cpp) ----
  void setupMainMenu();

  // ---- Send mode and icon (app/send_mode_icon.cpp) ----
  void loadMode();
  void saveMode();
  void setMode(SendMode newMode);
  void updateIcon();
  // The icon's tooltip: the mode and the batch range.
  void updateToolTip();

  // ---- Hot key (app/hot_key.cpp) ----
  void registerHotKey();
  void toggleModeByHotKey();

  // ---- Overlay and mode switch (app/mode_hud.cpp) ----
  void showModeHUD();
  void menuSwitchMode();

  // ---- Start at login (app/login_item.cpp) ----
  void registerLoginItemIfFirstTime();
  void menuToggleLogin();

  // ---- Share presenter (sending/share_presenter.cpp) ----
  void present(const std::vector<ShotFile>& files);
  void finishPresenting();
  void showAlert(const std::string& title, const std::string& message);

  // ---- Batch send (sending/batch_send.cpp) ----
  void batchSend(bool force);

  // ---- Single-mode watcher (sending/watcher.cpp) ----
  void startWatching();
  void stopWatching();
  void scheduleLatestScan(double delay = kQuietTime);
  void presentNextLatest();

  // ---- Dock menu and its commands (dock/) ----
  void menuBatchSend();
  void menuForceSend();
  void menuQuit();
  void menuSetMinutes(const MenuItem& item);
  void showWelcomeIfFirstTime();

  // A menu item whose action runs `command` on the controller, if it still exists.
  MenuItem commandItem(const std::string& title, const std::string& actionName,
                       void (AppDelegate::*command)());

  // Watches of what decides the screenshot folder: the settings folders and the nearest
  // folder of its path that exists, so that the watch follows the folder when it appears,
  // moves or is replaced.
  void followScreenshotFolder(const std::string& folder);
  // The folder's own watch closed, and the pending look cancelled.
  void closeWatch();

  Platform& platform_;
  StoredState state_;
  ScreenshotScan scan_;
  std::vector<std::pair<std::string, std::unique_ptr<FolderEventSource>>> followers_;
  // What single mode offered in this run, so that nothing is offered twice even when
  // prompted.json cannot be written.
  std::vector<SentRecord> offeredThisRun_;
  // What was sent in this run when sent.json could not be written: it is not offered again
  // while Tavrin runs. The user is told once per run.
  std::vector<SentRecord> sentThisRun_;
  bool toldRecordsUnsaved_ = false;
  void rememberUnsaved(const std::vector<ShotFile>& files, const Status& why);
  // Why writing a file failed, in the user's words.
  std::string failureText(const Status& status) const;
  bool sentThisRun(const ShotFile& file) const;
};

}  // namespace tavrin
