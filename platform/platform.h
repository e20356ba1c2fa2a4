// The desktop platform services the controller relies on, as small role interfaces. A backend
// implements them all; the controller receives them together as a Platform at creation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  bool isCancelled() const { return cancelled_; }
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
  std::string messageText;      // the bold title line
  std::string informativeText;  // the body
  std::vector<std::string> buttons;
};

inline constexpr int kAlertFirstButtonReturn = 1000;

class Alerts {
 public:
  virtual ~Alerts() = default;
  // Blocks until a button is pressed; 1000 for the first button, 1001 for the second, ...
  virtual int runModal(const Alert& alert) = 0;
};

// ---- Menus ------------------------------------------------------------------------------

struct Menu;

struct MenuItem {
  std::string title;
  std::string actionName;  // the command's name, for the record; empty when none
  std::function<void(const MenuItem&)> action;
  std::string keyEquivalent;
  long tag = 0;
  int state = 0;        // 1: check mark, 0: none
  bool toggle = false;  // an on/off setting: a desktop that draws check boxes shows it off too
  bool enabled = true;  // false: shown greyed, as a command that would do nothing now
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

// ---- Application ------------------------------------------------------------------------

enum class ActivationPolicy { regular = 0, accessory = 1, prohibited = 2 };

// The Option key in the modifier flags.
inline constexpr std::uint64_t kOptionKeyMask = std::uint64_t{1} << 19;

// An image loaded by the backend; opaque to the controller.
class Image {
 public:
  virtual ~Image() = default;
};

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationDidFinishLaunching() = 0;
  // The status icon was clicked.
  virtual bool applicationShouldHandleReopen(bool hasVisibleWindows) = 0;
  // Asked every time the icon's menu is about to open.
  virtual Menu applicationDockMenu() = 0;
};

class Application {
 public:
  virtual ~Application() = default;
  virtual void setDelegate(ApplicationDelegate* delegate) = 0;
  // Runs the event loop until the application terminates; returns the exit status.
  virtual int run() = 0;
  virtual bool setActivationPolicy(ActivationPolicy policy) = 0;
  virtual void setMainMenu(const Menu& menu) = 0;
  virtual void setApplicationIconImage(std::shared_ptr<const Image> image) = 0;
  // The text the icon shows when the pointer rests on it.
  virtual void setIconToolTip(const std::string& text) = 0;
  virtual void activateIgnoringOtherApps() = 0;
  virtual void terminate() = 0;
  // The modifier keys held at the moment of the query.
  virtual std::uint64_t currentModifierFlags() const = 0;
  // The path of a bundled resource, when it exists.
  virtual std::optional<std::string> urlForResource(const std::string& name,
                                                    const std::string& extension) const = 0;
  // Null when the file is not a loadable image.
  virtual std::shared_ptr<const Image> loadImage(const std::string& path) const = 0;
};

// ---- Sharing service --------------------------------------------------------------------

struct PlatformError {
  std::string domain;
  long code = 0;
  std::string localizedDescription;
};

inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr long kUserCancelledErrorCode = 3072;
// The name under which the nearby-sharing service is looked up.
inline constexpr const char* kSharingServiceNameSendViaAirDrop = "com.apple.share.AirDrop.send";

class SharingService;

class SharingServiceDelegate {
 public:
  virtual ~SharingServiceDelegate() = default;
  virtual void sharingServiceDidShareItems(SharingService& service,
                                           const std::vector<std::string>& items) = 0;
  virtual void sharingServiceDidFailToShareItems(SharingService& service,
                                                 const std::vector<std::string>& items,
                                                 const PlatformError& error) = 0;
};

class SharingService {
 public:
  virtual ~SharingService() = default;
  // Items are file URLs.
  virtual bool canPerformWithItems(const std::vector<std::string>& items) = 0;
  virtual void setDelegate(std::weak_ptr<SharingServiceDelegate> delegate) = 0;
  // Starts the transfer window and returns at once; exactly one delegate call follows later.
  virtual void performWithItems(const std::vector<std::string>& items) = 0;
};

class SharingServices {
 public:
  virtual ~SharingServices() = default;
  // Null when no such service is available.
  virtual std::shared_ptr<SharingService> sharingServiceNamed(const std::string& name) = 0;
};

// ---- Login item -------------------------------------------------------------------------

inline constexpr int kLoginItemNotRegistered = 0;
inline constexpr int kLoginItemEnabled = 1;
inline constexpr int kLoginItemRequiresApproval = 2;
inline constexpr int kLoginItemNotFound = 3;

class LoginItem {
 public:
  virtual ~LoginItem() = default;
  virtual int status() = 0;
  // Nothing on success, the error otherwise.
  virtual std::optional<PlatformError> registerLoginItem() = 0;
  virtual std::optional<PlatformError> unregisterLoginItem() = 0;
};

// ---- Global hot key ---------------------------------------------------------------------

// Called on the main thread for each press; returns a status (0: handled).
using HotKeyHandler = int (*)(void* userData);

struct HotKeyId {
  std::uint32_t signature = 0;
  std::uint32_t id = 0;
};

// The platform's reference to a registered hot key.
struct HotKeyRef {
  std::uint64_t value = 0;
};

inline constexpr std::uint32_t kVirtualKeyA = 0;       // the key at A on a US keyboard
inline constexpr std::uint32_t kCmdKeyModifier = 256;  // the Command key's place
inline constexpr std::uint32_t kControlKeyModifier = 4096;

class HotKeys {
 public:
  virtual ~HotKeys() = default;
  // Returns a status; 0 on success.
  virtual int installHandler(HotKeyHandler handler, void* userData) = 0;
  // Returns a status; on success `ref` holds the registration.
  virtual int registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyId id,
                             std::uint32_t options, std::optional<HotKeyRef>& ref) = 0;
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

// ---- Overlay window ---------------------------------------------------------------------

// Screen coordinates in points, origin at the bottom left, y growing upwards.
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct Size {
  double width = 0, height = 0;
};

struct Color {
  double red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const Color&) const = default;
};

struct OverlayLabel {
  std::string text;
  double fontSize = 0;
  bool semibold = false;
  Color textColor;
  bool centered = false;
  Rect frame;  // within the content view
};

struct OverlayLayout {
  Rect contentRect;
  int styleMask = 0;  // borderless
  int backing = 2;    // buffered
  bool defer = false;
  int level = 3;  // floating
  bool opaque = false;
  Color backgroundColor;  // clear
  bool ignoresMouseEvents = true;
  unsigned collectionBehavior = 257;  // all desktops, beside full-screen windows
  Color layerColor;                   // the rounded content view's colour
  double cornerRadius = 0;
  OverlayLabel label;
};

class OverlayWindow {
 public:
  virtual ~OverlayWindow() = default;
  // Shows the window above others without activating the application.
  virtual void orderFrontRegardless() = 0;
  virtual void orderOut() = 0;
};

class Overlays {
 public:
  virtual ~Overlays() = default;
  // The main screen's area without panels and docks; nothing when there is no screen.
  virtual std::optional<Rect> mainScreenVisibleFrame() = 0;
  // The size a one-line label takes for the text in the system font.
  virtual Size measureLabel(const std::string& text, double fontSize, bool semibold) = 0;
  virtual std::unique_ptr<OverlayWindow> makeWindow(const OverlayLayout& layout) = 0;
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
