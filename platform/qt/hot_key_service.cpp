/*
 * Picks the source of the global hot key from the session: X11 first, then Plasma's service, then
 * the portal. The choice is made once, in makeHotKeys, which also words the alert for a key that
 * is taken. Whether the key works is a separate question, asked of the object made here, with
 * GNOME's custom shortcut as the fallback when that object has no service to offer.
 */
#include "platform/qt/hot_key_service.h"

#include <QDBusConnection>

#include "core/text_template.h"
#include "platform/linux/translation.h"
#include "platform/qt/current_session.h"
#include "platform/qt/gnome_custom_shortcut.h"
#include "platform/qt/kglobalaccel_hot_keys.h"
#include "platform/qt/portal_global_shortcuts.h"
#include "platform/qt/x11_hot_keys.h"

namespace tavrin {
namespace {

Alert takenAlert(std::string body) {
  return {translated("Ctrl + Super + A is taken"), std::move(body), {translated("OK")}};
}

}  // namespace

bool modeSwitchKeyWorks(const ServiceHotKeys& hotKeys, const StoredState& state,
                        const std::string& program) {
  if (hotKeys.offered()) return true;
  const DesktopSession& session = currentSession();
  // The fallback is for GNOME on Wayland; other sessions without a service have no key, and
  // nothing is written for them.
  if (session.desktop != Desktop::gnome || session.onX11()) return false;
  return gnomeModeSwitchShortcutWorks(state, program);
}

bool gnomeModeSwitchShortcutWorks(const StoredState& state, const std::string& program) {
  // With the marker there, a launch just looks: a key that was taken at the first try is not tried
  // again, even if it has become free since.
  if (state.markerExists(kGnomeShortcutMarker)) return modeSwitchShortcutPresent();
  // Marked first: whatever happens next, it is tried once.
  state.writeMarker(kGnomeShortcutMarker);
  return addModeSwitchShortcut(translated("Tavrin: switch the send mode"), program) ==
         CustomShortcut::added;
}

std::unique_ptr<ServiceHotKeys> makeHotKeys(ExplainTaken explainTaken) {
  if (currentSession().onX11()) return std::make_unique<X11HotKeys>();
  const QDBusConnection session = QDBusConnection::sessionBus();
  // KWin without its shortcut service running falls through to the portal below.
  if (currentSession().compositor == Compositor::kwin && KGlobalAccelHotKeys::running(session)) {
    // Plasma gives Meta+Ctrl+A to KWin's "Activate Window Demanding Attention" by default:
    // Tavrin offers to take it, and changes nothing unless asked.
    return std::make_unique<KGlobalAccelHotKeys>(session, [explainTaken](auto takeTheKey) {
      const Alert offer{
          translated("Ctrl + Super + A is taken"),
          fillText(translated("Another shortcut already uses Ctrl + Super + A: on Plasma, KWin's "
                              "\"Activate Window Demanding Attention\" has it by default. "
                              "Tavrin can take the key from it for its \"{shortcut}\", or run "
                              "without a hot key: System Settings > Shortcuts can give Tavrin a "
                              "key later, and the icon's menu switches the mode meanwhile. (This "
                              "is asked once.)"),
                   {{"shortcut", shortcutDescription()}}),
          {translated("Give the key to Tavrin"), translated("Leave it")}};
      // The button numbers follow the order of the alert's labels: 0 gives Tavrin the key, and
      // another answer changes nothing. The answer may come late; `takeTheKey` does nothing once
      // the hot-key object is gone.
      explainTaken(offer, [takeTheKey](int button) {
        if (button == 0) takeTheKey();
      });
    });
  }
  // The portal's callback brings no way to take the key over, so this alert has a single button
  // and its answer is ignored.
  return std::make_unique<PortalGlobalShortcuts>(session, [explainTaken] {
    explainTaken(takenAlert(fillText(
                     translated("Another shortcut already uses Ctrl + Super + A, so Tavrin runs "
                                "without a hot key. To switch modes with the keyboard, give "
                                "Tavrin's \"{shortcut}\" a key in your desktop's keyboard "
                                "shortcut settings. The icon's menu switches the mode "
                                "meanwhile. (This is said once.)"),
                     {{"shortcut", shortcutDescription()}})),
                 [](int) {});
  });
}

}  // namespace tavrin
