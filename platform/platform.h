// The desktop platform services the controller relies on, as small role interfaces. A backend
// implements them all; the controller receives them together as a Platform at creation.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/status.h"
#include "platform/system_services.h"
#include "platform/texts.h"

namespace tavrin {

// ---- Main queue -------------------------------------------------------------------------

using Task = std::function<void()>;

// A task that can be cancelled before it starts; cancelling a running task does not stop it.
class WorkItem {
 public:
  explicit WorkItem(Task task) : task_(std::move(task)) {}
  void cancel() { cancelled_ = true; }
  void perform() {
    if (!cancelled_ && task_) task_();
  }

 private:
  Task task_;
  bool cancelled_ = false;
};

class MainQueue {
 public:
  virtual ~MainQueue() = default;
  // Runs the task in a later turn of the event loop.
  virtual void runSoon(Task task) = 0;
  // Runs the task once, `seconds` from now.
  virtual void runAfter(double seconds, Task task) = 0;
  // Runs the item `seconds` from now unless it is cancelled first.
  void runAfter(double seconds, const std::shared_ptr<WorkItem>& item) {
    runAfter(seconds, [item] { item->perform(); });
  }
};

// ---- Alerts -----------------------------------------------------------------------------

struct Alert {
  std::string title;  // the bold first line
  std::string body;
  std::vector<std::string> buttons;
};

class Alerts {
 public:
  virtual ~Alerts() = default;
  // Shows the alert in front of every other application's windows and blocks until a button
  // is pressed; returns its place, 0 for the first (the number of buttons when the window was
  // closed without one). A window system that only lets a program ask for attention shows it
  // at once all the same.
  virtual int runModal(const Alert& alert) = 0;
  // Tells `sentence` without waiting for anyone: a notification of the desktop's, where there
  // is one.
  virtual void notify(const std::string& sentence) = 0;
};

// ---- Menus ------------------------------------------------------------------------------

struct Menu;

struct MenuItem {
  std::string title;
  std::string actionName;  // the command's name, for the record; empty when none
  std::function<void(const MenuItem&)> action;
  long value = 0;        // what the item stands for, for its action (a batch range's minutes)
  bool checked = false;  // shown with a check mark
  bool toggle = false;   // an on/off setting: a desktop that draws check boxes shows it off too
  bool enabled = true;   // false: shown greyed, as a command that would do nothing now
  std::shared_ptr<const Menu> submenu;
  bool separator = false;

  static MenuItem separatorItem() {
    MenuItem item;
    item.separator = true;
    return item;
  }
  // What choosing the item does: runs its action with the item.
  void choose() const {
    if (action) action(*this);
  }
};

struct Menu {
  std::vector<MenuItem> items;
};

// ---- Application and its status icon -----------------------------------------------------

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationDidFinishLaunching() = 0;
  // The status icon was clicked; `force` when the click asks for a resend (a middle click or
  // Alt held on Linux, the Option key on macOS), read at the moment of the click.
  virtual bool applicationShouldHandleReopen(bool force) = 0;
  // Asked every time the icon's menu is about to open.
  virtual Menu applicationDockMenu() = 0;
};

class Application {
 public:
  virtual ~Application() = default;
  virtual void setDelegate(ApplicationDelegate* delegate) = 0;
  // Runs the event loop until the application terminates; returns the exit status.
  virtual int run() = 0;
  // Puts the icon in the status area (a Dock icon on macOS), where it stays until the end.
  virtual void showStatusIcon() = 0;
  // The key that quits from any of Tavrin's windows, alerts too: Ctrl+Q (Command+Q, in the
  // main menu, on macOS). It runs `quit`.
  virtual void setQuitShortcut(Task quit) = 0;
  // Shows the picture at `path` as the status icon; false, and the icon unchanged, when the
  // file is not a picture that can be loaded.
  virtual bool setStatusIconImage(const std::string& path) = 0;
  // The text the icon shows when the pointer rests on it.
  virtual void setIconToolTip(const std::string& text) = 0;
  virtual void terminate() = 0;
  // The path of a bundled resource, when it exists.
  virtual std::optional<std::string> resourcePath(const std::string& name,
                                                  const std::string& extension) const = 0;
};

// ---- Nearby sharing ---------------------------------------------------------------------

// Why files were not sent: what went wrong (the person's cancel needs no words), and the
// sharing service's own words for it.
struct ShareFailure {
  Status status;
  std::string reason;
  bool cancelled() const { return status.reason() == Reason::cancelled; }
};

class SharingService;

class SharingServiceDelegate {
 public:
  virtual ~SharingServiceDelegate() = default;
  // `items`: the paths of the files the device took (all of them, or the ones its person
  // accepted).
  virtual void sharingServiceDidShareItems(SharingService& service,
                                           const std::vector<std::string>& items) = 0;
  virtual void sharingServiceDidFailToShareItems(SharingService& service,
                                                 const std::vector<std::string>& items,
                                                 const ShareFailure& failure) = 0;
};

class SharingService {
 public:
  virtual ~SharingService() = default;
  // Whether it can send these files (absolute paths) now.
  virtual bool canSend(const std::vector<std::string>& paths) = 0;
  virtual void setDelegate(std::weak_ptr<SharingServiceDelegate> delegate) = 0;
  // Opens the send window for the files in front of other applications' windows and returns
  // at once; exactly one delegate call follows later.
  virtual void send(const std::vector<std::string>& paths) = 0;
};

class SharingServices {
 public:
  virtual ~SharingServices() = default;
  // The service that sends files to nearby devices; null when there is none.
  virtual std::shared_ptr<SharingService> nearbySharing() = 0;
  // When it gave none: why, where that is something other than that no service answers (an
  // installation that is broken), in the user's words; else empty.
  virtual std::string whyNone() const { return {}; }
};

// ---- Start at login -----------------------------------------------------------------------

class LoginItem {
 public:
  virtual ~LoginItem() = default;
  // Whether the desktop starts Tavrin when the user logs in.
  virtual bool isEnabled() = 0;
  // Why not, when it fails, with the system's words as the detail.
  virtual Status registerLoginItem() = 0;
  virtual Status unregisterLoginItem() = 0;
};

// ---- Global shortcut ----------------------------------------------------------------------

// The desktop's reference to a bound shortcut; opaque to the controller.
struct HotKeyRef {
  unsigned long value = 0;
  bool operator==(const HotKeyRef&) const = default;
};

class HotKeys {
 public:
  virtual ~HotKeys() = default;
  // Binds the mode switch's global shortcut, Ctrl + Super + A (Control + Command + A on macOS;
  // the key at A's place on a US keyboard, whatever the layout), for the life of the process.
  // `pressed` runs on the main thread once per press, whichever application is in front (a
  // held key's repeats are no presses). Empty when there is no shortcut to be had; when the
  // desktop keeps the key for another shortcut, the backend tells the user itself.
  virtual std::optional<HotKeyRef> registerHotKey(std::function<void()> pressed) = 0;
};

// ---- Folder events ----------------------------------------------------------------------

inline constexpr unsigned kFolderEventWrite = 1u << 0;
inline constexpr unsigned kFolderEventRename = 1u << 1;
inline constexpr unsigned kFolderEventDelete = 1u << 2;

class FolderEventSource {
 public:
  virtual ~FolderEventSource() = default;
  // Called on the main queue with the events that happened.
  virtual void setEventHandler(std::function<void(unsigned events)> handler) = 0;
  virtual void resume() = 0;
  // Stops delivery and closes the folder.
  virtual void cancel() = 0;
  // Whether the entry `name` of the folder was written to and is still open for writing, as
  // far as the desktop tells (false where it cannot: the quiet time then stands alone).
  virtual bool stillBeingWritten(const std::string& /*name*/) const { return false; }
};

class FolderEvents {
 public:
  virtual ~FolderEvents() = default;
  // Opens the folder for change events only; null when it cannot be opened.
  virtual std::unique_ptr<FolderEventSource> openFolder(const std::string& path,
                                                        unsigned eventMask) = 0;
};

// ---- Mode overlay -------------------------------------------------------------------------

struct Color {
  double red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const Color&) const = default;
};

// A one-line banner that confirms a mode switch: white semibold text on a rounded plate, as
// wide as the text and `padding` on each side, `height` tall, centred at the bottom of the
// main screen's usable area (without panels and docks) with its lower edge `bottomGap` above
// that area's. Measures are in points (logical pixels).
struct ModeOverlay {
  std::string text;
  double fontSize = 0;
  Color background;
  double cornerRadius = 0;
  double height = 0;
  double padding = 0;
  double bottomGap = 0;
  bool operator==(const ModeOverlay&) const = default;
};

class OverlayWindow {
 public:
  virtual ~OverlayWindow() = default;
  // Shows it above every window, on every virtual desktop, without taking the focus or any
  // click, and without bringing Tavrin to the front.
  virtual void show() = 0;
  virtual void hide() = 0;
};

class Overlays {
 public:
  virtual ~Overlays() = default;
  // The window, placed as the overlay says; not yet shown.
  virtual std::unique_ptr<OverlayWindow> makeWindow(const ModeOverlay& overlay) = 0;
};

// ---- All of it --------------------------------------------------------------------------

struct Platform {
  SystemServices& system;
  Clock& clock;
  MainQueue& mainQueue;
  Alerts& alerts;
  Application& application;
  SharingServices& sharing;
  LoginItem& loginItem;
  HotKeys& hotKeys;
  FolderEvents& folderEvents;
  Overlays& overlays;
  const Texts& texts;
};

}  // namespace tavrin
