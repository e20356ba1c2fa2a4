#include "platform/linux/linux_words.h"

namespace tavrin {
namespace {

PlatformWords wordsFor(IconClick click) {
  // The middle click is the force click: Alt-click is taken by many window managers (xfwm4 and
  // Openbox move windows with it) and cannot be seen on Wayland. Alt-click still works where
  // it arrives, so it needs no words.
  const bool twice = click == IconClick::double_;
  return PlatformWords{
      .iconHome = "your panel's status area",
      .theIcon = "the Tavrin icon in the panel",
      .click = twice ? "double-click" : "click",
      .clicking = twice ? "double-clicking" : "clicking",
      .forceClick = "middle-click the icon",
      .hotKeyKeys = "Ctrl + Super + A",
      .sendingPopsUp = "the send window",
      .sendingWindow = "the send window",
      .sendFailedTitle = "Sending failed",
      .noSharingService =
          "Tavrin sends through LocalSend, KDE Connect, GSConnect or Bluetooth (BlueZ with "
          "obexd), and none of them answers on this computer. Start one of them, or install KDE "
          "Connect (Debian's kdeconnect) and pair your phone.",
      .filesNotTaken =
          "No device can receive these files now: a sharing service answers, but none of its "
          "paired phones or computers is in reach. Make sure the device is on, nearby and "
          "paired.",
  };
}

}  // namespace

const PlatformWords& linuxWords(IconClick click) {
  static const PlatformWords single = wordsFor(IconClick::single);
  static const PlatformWords twice = wordsFor(IconClick::double_);
  return click == IconClick::double_ ? twice : single;
}

}  // namespace tavrin
