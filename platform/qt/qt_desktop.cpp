// The Linux desktop backend: Qt for the event loop, status icon, menus, alerts and overlay;
// inotify, XDG autostart and the session's global shortcuts for the rest; the texts in the
// user's language.
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "core/held_sends.h"
#include "core/paths.h"
#include "core/stored_state.h"
#include "platform/desktop.h"
#include "platform/linux/autostart_login_item.h"
#include "platform/linux/linux_system_services.h"
#include "platform/linux/linux_texts.h"
#include "platform/linux/translation.h"
#include "platform/qt/display_connection.h"
#include "platform/qt/hot_key_service.h"
#include "platform/qt/inotify_folder_events.h"
#include "platform/qt/modal_gate.h"
#include "platform/qt/qt_alerts.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/qt/qt_overlay.h"
#include "platform/qt/single_instance.h"
#include "platform/qt/status_host.h"

namespace tavrin {
namespace {

// Qt's messages are for Qt's developers; the ones that matter to a user are that the display
// went away or could not be reached. Qt would then exit, or abort without a word; nothing is
// left to do (all state is on disk), so the program ends at once, with one line.
bool qtRefusedTheDisplay = false;

void handleQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (message.startsWith("The X11 connection broke")) {
    std::fputs("tavrin: lost the connection to the X display\n", stderr);
    std::_Exit(1);
  }
  if (message.contains("could not connect to display")) qtRefusedTheDisplay = true;
  if (type != QtFatalMsg) return;
  const std::string line = qtRefusedTheDisplay
                               ? unreachableDisplayLine()
                               : "tavrin: " + message.section('\n', 0, 0).toStdString();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::_Exit(1);
}

// `tavrin` starts this program with its own path as argv[0]: the path that a start-at-login
// entry names, beside which the resources are installed.
std::string launcherPath(char** argv) {
  if (argv[0] != nullptr && argv[0][0] == '/') return argv[0];
  return runningProgramPath();
}

// `tavrin --switch-mode`, for a key the desktop binds to it: the running copy switches, as
// its menu's command does. Needs no display.
int switchTheRunningCopy(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  useCatalogues(catalogueFolderFor(launcherPath(argv)));
  LinuxSystemServices system;
  SystemClock clock;
  SingleInstance instance(StoredState(system, clock).supportDir());
  if (instance.handOverModeSwitch()) return 0;
  std::fprintf(stderr, "tavrin: %s\n",
               translated("Tavrin is not running, so there is no mode to switch.").c_str());
  return 1;
}

std::vector<std::string> resourceFolders(const std::string& launcher) {
  std::vector<std::string> folders;
  const std::filesystem::path program = launcher;
  folders.push_back((program.parent_path().parent_path() / "share/tavrin").string());
  folders.push_back(TAVRIN_SOURCE_RESOURCES);  // run from the build tree
  return folders;
}

}  // namespace

int runDesktopApplication(int argc, char** argv, const ControllerFactory& makeController,
                          const SharingFactory& makeSharing) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--switch-mode") == 0) return switchTheRunningCopy(argc, argv);
  }
  // A screenshot decoded for its thumbnail is megabytes, freed at once. glibc would otherwise
  // raise its threshold after the first such free and keep later ones in the reader threads'
  // heaps for good; allocations this large always go straight back to the system.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  qInstallMessageHandler(handleQtMessage);
  // A connection the other side closed (an X server that resets, a daemon that went) is an
  // error of the write that meets it, never the end of the program.
  std::signal(SIGPIPE, SIG_IGN);
  auto display = std::make_optional<SessionDisplay>();
  if (const auto& problem = display->problem()) {
    std::fprintf(stderr, "%s\n", problem->c_str());
    return 1;
  }
  exitCleanlyWhenTheDisplayGoes();
  QApplication::setDesktopSettingsAware(true);
  QApplication qtApp(argc, argv);
  display.reset();  // Qt has its own connection now
  QApplication::setApplicationName("Tavrin");
  QApplication::setDesktopFileName("tavrin");
  QApplication::setQuitOnLastWindowClosed(false);
  const std::string launcher = launcherPath(argv);
  useCatalogues(catalogueFolderFor(launcher));
  // Qt's own texts (the OK and Cancel of its input dialogs) in the same language.
  QTranslator qtTexts;
  if (qtTexts.load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);

  LinuxSystemServices system;
  SystemClock clock;
  // With a home that is no folder, every file would land somewhere odd: say so, and stop.
  if (const auto problem = system.homeProblem()) {
    QtAlerts().runModal({translated("Tavrin cannot start"), *problem, {translated("OK")}});
    return 1;
  }
  const std::string supportDir = StoredState(system, clock).supportDir();
  SingleInstance instance(supportDir);
  switch (instance.handOverOrBecomeTheRunningCopy()) {
    case SingleInstance::Launch::running:
      // The held files of sends that a copy which died left: links to screenshots the user
      // may have deleted since. Only the running copy, before its first send, may take them.
      removeHeldSends(joinPath(supportDir, kHeldSendsFolder));
      break;
    case SingleInstance::Launch::handedOver:
      return 0;
    case SingleInstance::Launch::unreachable:
      return 1;
  }

  QtApplication application(resourceFolders(launcher));
  QtMainQueue mainQueue(&application, [&application] { application.refreshDockMenu(); });
  QtAlerts alerts;
  const auto sharing = makeSharing(supportDir);
  AutostartLoginItem loginItem(joinPath(system.configDirectory(), "autostart/tavrin.desktop"),
                               launcher);
  loginItem.adoptIfStale();  // an entry left by an install that is gone starts this one
  const auto hotKeys = makeHotKeys([&system, &clock, &alerts](const Alert& alert, auto answered) {
    // Once: a desktop that keeps the key from Tavrin keeps it at every launch.
    const StoredState state(system, clock);
    if (state.markerExists(kHotKeyTakenMarker)) return;
    state.writeMarker(kHotKeyTakenMarker);
    ModalGate::shared().run([&alerts, alert, answered] { answered(alerts.runModal(alert)); });
  });
  InotifyFolderEvents folderEvents;
  QtOverlays overlays;
  const Texts texts =
      linuxTexts(statusHostIconClick(QDBusConnection::sessionBus()),
                 modeSwitchKeyWorks(*hotKeys, StoredState(system, clock), launcher));
  Platform platform{system,    clock,    mainQueue,    alerts,   application, *sharing,
                    loginItem, *hotKeys, folderEvents, overlays, texts};

  instance.onReopen([&application] { application.reopen(); });
  instance.onModeSwitch([&application] { application.switchMode(); });
  // A click while the send window is open (a send under way) brings it back to the front.
  application.setOnIconClick([&sharing] { sharing->raiseSendWindow(); });

  // Without a status area the icon has nowhere to show; the rest works, and the icon appears
  // when a panel with one starts.
  application.setAfterLaunch([&alerts, &application] {
    if (application.hasStatusArea()) return;
    alerts.runModal({translated("Tavrin has no place to show its icon"),
                     translated("Tavrin lives in the status area of the panel (the system tray), "
                                "and this desktop has none right now. On GNOME, install and turn "
                                "on the AppIndicator extension (Debian's "
                                "gnome-shell-extension-appindicator); on other desktops, add a "
                                "system tray or status notifier to a panel. Tavrin keeps running, "
                                "and its icon appears as soon as there is a status area."),
                     {translated("OK")}});
  });

  const auto controller = makeController(platform);
  application.setDelegate(controller.get());
  const int status = application.run();
  application.setDelegate(nullptr);
  return status;
}

}  // namespace tavrin
