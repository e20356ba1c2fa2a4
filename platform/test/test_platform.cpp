#include "platform/test/test_platform.h"

#include <algorithm>
#include <filesystem>

namespace tavrin::testing {

// ---- Main queue ----

void TestMainQueue::runSoon(Task task) {
  runAfter(0, std::move(task));
}

void TestMainQueue::runAfter(double seconds, Task task) {
  // A negative delay counts as zero. The sequence number keeps tasks with the same due time in the
  // order they were queued.
  tasks_.push_back({clock_.now() + std::max(0.0, seconds), sequence_++, std::move(task)});
}

// Runs the due tasks one by one, earliest first, with the clock set to each one's time. The search
// starts over after each task, so one queued by a running task also runs here when it falls due by
// the target: in advance(5), a task at 2 that asks for 3 more seconds gets them.
void TestMainQueue::advance(double seconds) {
  const double target = clock_.now() + seconds;
  for (;;) {
    auto next = std::min_element(tasks_.begin(), tasks_.end(), [](const auto& a, const auto& b) {
      return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    // Times near 1.8e9 s carry about 2e-7 s of rounding; a task due at `target` runs.
    if (next == tasks_.end() || next->due > target + 1e-6) break;
    // Moved out and erased before it runs: the task may queue others, and that can invalidate
    // `next`.
    Scheduled task = std::move(*next);
    tasks_.erase(next);
    // An overdue task runs at the present time; the clock is not turned back to its due time.
    clock_.set(std::max(clock_.now(), task.due));
    task.task();
  }
  // The tolerance above may have let a task take the clock slightly past the target, so the larger
  // value stays.
  clock_.set(std::max(clock_.now(), target));
}

std::vector<double> TestMainQueue::dueTimes() const {
  std::vector<double> times;
  for (const auto& task : tasks_) times.push_back(task.due);
  std::sort(times.begin(), times.end());
  return times;
}

// ---- Alerts ----

int TestAlerts::runModal(const Alert& alert) {
  shown.push_back(alert);
  if (journal) journal->push_back("alert: " + alert.title);
  // Runs before the answer is taken, so the hook can still queue the answer to this alert. An
  // alert opened inside the hook takes the front answer first.
  if (whileShown) whileShown(alert);
  // With no answer queued, the alert returns 0.
  if (responses.empty()) return 0;
  const int response = responses.front();
  responses.pop_front();
  return response;
}

// ---- Application ----

int TestApplication::run() {
  note("run");
  // Launching is delivered directly and run() then returns, without an event loop; later work is
  // driven by the test.
  if (delegate) delegate->applicationDidFinishLaunching();
  return 0;
}

void TestApplication::showStatusIcon() {
  note("showStatusIcon");
  statusIconShown = true;
}

bool TestApplication::setStatusIconImage(const std::string& path) {
  // A refused image leaves the icon, the count and the notes as they were.
  if (unloadableImages.count(path)) return false;
  note("setStatusIconImage");
  icon = path;
  ++iconChanges;
  return true;
}

std::optional<std::string> TestApplication::resourcePath(const std::string& name,
                                                         const std::string& extension) const {
  // Only the set of names decides, not the disk: "icon" and "png" give "/resources/icon.png" when
  // "icon.png" is in the set.
  const std::string file = name + "." + extension;
  if (!resources.count(file)) return std::nullopt;
  return "/resources/" + file;
}

// ---- Sharing ----

std::shared_ptr<SharingService> TestSharing::nearbySharing() {
  // Counted even when sharing is unavailable.
  ++lookups;
  if (!available) return nullptr;
  // Each lookup makes a new service, and the list keeps it alive for the test.
  services.push_back(std::make_shared<TestSharingService>(*this));
  return services.back();
}

bool TestSharingService::canSend(const std::vector<std::string>& items) {
  askedItems = items;
  return owner_.acceptsItems;
}

void TestSharingService::send(const std::vector<std::string>& items) {
  // Only recorded. The delegate hears nothing until the test calls succeed(), succeedWith() or
  // fail().
  performed.push_back(items);
}

void TestSharingService::succeed() {
  // Reports the items of the latest send(), so one must have come before. A delegate that is gone
  // is skipped.
  if (auto d = delegate.lock()) d->sharingServiceDidShareItems(*this, performed.back());
}

void TestSharingService::succeedWith(const std::vector<std::string>& items) {
  // The reported items may differ from those sent, for example only one of two.
  if (auto d = delegate.lock()) d->sharingServiceDidShareItems(*this, items);
}

void TestSharingService::fail(const ShareFailure& failure) {
  if (auto d = delegate.lock())
    d->sharingServiceDidFailToShareItems(*this, performed.back(), failure);
}

// ---- Login item ----

Status TestLoginItem::registerLoginItem() {
  // Runs before anything is recorded or `failure` is read, so the hook can still decide how this
  // attempt ends.
  if (whileRegistering) whileRegistering();
  ++registrations;
  if (journal) journal->push_back("registerLoginItem");
  // A failed attempt is counted and in the journal, but `enabled` keeps its value.
  if (failure) return Status(Reason::failed, *failure);
  enabled = true;
  return {};
}

Status TestLoginItem::unregisterLoginItem() {
  ++unregistrations;
  if (failure) return Status(Reason::failed, *failure);
  enabled = false;
  return {};
}

// ---- Hot key ----

std::optional<HotKeyRef> TestHotKeys::registerHotKey(std::function<void()> pressed) {
  ++registrations;
  if (journal) journal->push_back("registerHotKey");
  // A refused attempt still counts and leaves an earlier handler in place.
  if (!bindSucceeds) return std::nullopt;
  handler = std::move(pressed);
  // The count serves as the reference, so each success gets its own: after one refusal, the first
  // success gets 2.
  return HotKeyRef{static_cast<unsigned long>(registrations)};
}

void TestHotKeys::press() {
  if (handler) handler();
}

// ---- Folder events ----

namespace {

// The source handed to the code under test. Its state is shared with TestFolderEvents, while the
// set of files being written is only referred to and must outlive the source; names added to it
// later count at once.
class TestFolderEventSource : public FolderEventSource {
 public:
  TestFolderEventSource(std::shared_ptr<TestFolderEvents::SourceState> state,
                        const std::set<std::string>& beingWritten)
      : state_(std::move(state)), beingWritten_(beingWritten) {}
  bool stillBeingWritten(const std::string& name) const override {
    return beingWritten_.count(name) > 0;
  }
  // Dropping the source counts as cancelling it, as cancel() does.
  ~TestFolderEventSource() override { state_->cancelled = true; }
  void setEventHandler(std::function<void(unsigned)> handler) override {
    state_->handler = std::move(handler);
  }
  void resume() override { state_->resumed = true; }
  void cancel() override { state_->cancelled = true; }

 private:
  std::shared_ptr<TestFolderEvents::SourceState> state_;
  const std::set<std::string>& beingWritten_;
};

}  // namespace

std::unique_ptr<FolderEventSource> TestFolderEvents::openFolder(const std::string& path,
                                                                unsigned eventMask) {
  std::error_code error;
  if (journal) journal->push_back("openFolder");
  // The folder must really exist on disk. With the error code, a failed check does not throw and
  // counts as no folder.
  if (unopenable.count(path) || !std::filesystem::is_directory(path, error)) return nullptr;
  ++opens;
  auto state = std::make_shared<SourceState>();
  state->path = path;
  state->mask = eventMask;
  // Kept after cancelling too, which opensOf() relies on.
  sources.push_back(state);
  return std::make_unique<TestFolderEventSource>(state, beingWritten);
}

void TestFolderEvents::fire(const std::string& path, unsigned events) {
  const auto current = sources;  // a handler may open or cancel sources
  for (const auto& source : current) {
    // Checked as each one's turn comes, so a source cancelled by an earlier handler in this round
    // gets nothing.
    if (source->path == path && source->resumed && !source->cancelled && source->handler) {
      // Only the bits asked for get through: events 6 with mask 2 arrive as 2. The handler is
      // called even when no bit is left.
      source->handler(events & source->mask);
    }
  }
}

int TestFolderEvents::openDescriptors(const std::string& path) const {
  return static_cast<int>(std::count_if(sources.begin(), sources.end(), [&](const auto& s) {
    // An empty path counts the open sources of all folders, resumed or not.
    return !s->cancelled && (path.empty() || s->path == path);
  }));
}

int TestFolderEvents::opensOf(const std::string& path) const {
  // Counts cancelled sources too: a folder opened, cancelled and opened again gives 2 here and 1
  // in openDescriptors().
  return static_cast<int>(std::count_if(sources.begin(), sources.end(),
                                        [&](const auto& s) { return s->path == path; }));
}

// ---- Overlay ----

namespace {

// Writes its visibility to the state shared with TestOverlays; destroying the window takes it off
// the screen there.
class TestOverlayWindow : public OverlayWindow {
 public:
  explicit TestOverlayWindow(std::shared_ptr<TestOverlays::WindowState> state)
      : state_(std::move(state)) {}
  ~TestOverlayWindow() override { state_->onScreen = false; }
  void show() override {
    // Counts each show(), also when the window is on screen already.
    ++state_->frontOrders;
    state_->onScreen = true;
  }
  void hide() override { state_->onScreen = false; }

 private:
  std::shared_ptr<TestOverlays::WindowState> state_;
};

}  // namespace

std::unique_ptr<OverlayWindow> TestOverlays::makeWindow(const ModeOverlay& overlay) {
  auto state = std::make_shared<WindowState>();
  state->overlay = overlay;
  windows.push_back(state);
  return std::make_unique<TestOverlayWindow>(state);
}

int TestOverlays::windowsOnScreen() const {
  return static_cast<int>(
      std::count_if(windows.begin(), windows.end(), [](const auto& w) { return w->onScreen; }));
}

// ---- All of it ----

Texts macTexts() {
  // The initializers must follow the order in which Texts declares its fields. Placeholders such
  // as {minutes} are returned unfilled.
  return Texts{
      .ok = "OK",
      .welcomeTitle = "Tavrin is running",
      .welcomeBody =
          "It lives in your Dock, and the icon shows the current mode:\nPurple multi-image is "
          "batch: click to send new screenshots from the last {minutes} minutes.\nGreen "
          "single-image is single: AirDrop pops up for every new screenshot.\nSwitch modes with "
          "Control + Command + A, or right-click the Dock icon. In single mode, clicking the icon "
          "also switches back to batch.",
      .singleModeTitle = "Single mode is on",
      .singleModeBody =
          "Every new screenshot pops up the AirDrop window automatically, ready to send just "
          "that one.\nSwitch back to batch mode to send the last {minutes} minutes of "
          "screenshots with one click; the icon turns back to the multi-image one.",
      .switchToBatchButton = "Switch to batch",
      .stayInSingleButton = "Stay in single",
      .rangeSetTitle = "Batch range set to the last {minutes} minutes",
      .rangeSetBody =
          "Clicking the icon now sends unsent screenshots from the last {minutes} "
          "minutes. To change again, right-click the Dock icon and pick Batch time "
          "range.",
      .nothingToSendTitle = "No screenshots in the last {minutes} minutes",
      .nothingToSendBody =
          "Checked folder: {folder}\nBatch sends unsent screenshots from the last {range} "
          "minutes; force resend covers the last 60 minutes, including already sent.\nForce "
          "resend: right-click the Dock icon and choose Force resend, or hold Option and click "
          "the icon.",
      .couldNotStartTitle = "Tavrin could not start",
      .noSharingService = "AirDrop is not available on this Mac.",
      .filesNotTaken = "AirDrop would not take these files. Make sure Wi-Fi and Bluetooth are on.",
      .sendFailedTitle = "AirDrop failed",
      .recordsUnsavedTitle = "Tavrin cannot save what it sent",
      .recordsUnsavedBody =
          "Tavrin could not write its records in {folder} ({reason}). It remembers what it sent "
          "until it quits; after that it would offer these screenshots again. Make that folder "
          "writable for you, or free space on its disk.",
      .loginItemFailedTitle = "Could not change start-at-login",
      .reasonNotAFolder = "it is not a folder",
      .reasonNotAFile = "{file} is there but is not a file",
      .reasonDiskFull = "its disk is full",
      .menuBatchSend = "Batch: send screenshots from the last {minutes} minutes",
      .menuForceSend = "Force resend last 60 minutes (including already sent)",
      .menuRange = "Batch time range (now {minutes} minutes)",
      .menuRangeChoice = "Last {value} minutes",
      .menuSwitchToBatch = "Switch to batch (send a bunch at once)",
      .menuSwitchToSingle = "Switch to single (AirDrop pops up per shot)",
      .menuStartAtLogin = "Start at login",
      .menuQuit = "Quit Tavrin",
      .toolTipSingle = "Tavrin — single (each new screenshot), batch range {minutes} minutes",
      .toolTipBatch = "Tavrin — batch, last {minutes} minutes",
      .overlaySingle = "Single mode: AirDrop pops up per shot",
      .overlayBatch = "Batch mode: click the icon to send all",
  };
}

TestPlatform::TestPlatform(std::map<std::string, std::string> environment)
    : system([environment =
                  std::move(environment)](const std::string& name) -> std::optional<std::string> {
        const auto it = environment.find(name);
        // A name missing from the map has no value, whatever the real environment holds; one
        // mapped to an empty string counts as set.
        if (it == environment.end()) return std::nullopt;
        return it->second;
      }) {
  // These pointers lead into this very object, so it must stay where it was built while its
  // services are in use.
  alerts.journal = loginItem.journal = hotKeys.journal = folderEvents.journal = &journal;
  application.journal = &journal;
}

}  // namespace tavrin::testing
