/*
 * Builds the complete set of user-visible strings for a Linux desktop by looking up each English
 * sentence with `translated` at the moment of the call. The kind of click and the presence of the
 * global shortcut choose between whole variants of a sentence, and everything else reads the same
 * for all hosts. Names in braces such as {minutes} or {folder} pass through unfilled, so whoever
 * shows a text has to put the values in. Since the lookups happen here, the catalogues must be in
 * use before the call; strings built earlier keep their old language.
 */
#include "platform/linux/linux_texts.h"

#include "platform/linux/translation.h"

namespace tavrin {

// Nothing is kept between calls: each one looks up all its texts again and returns a new `Texts`.
// A caller whose click kind or shortcut changes therefore has to call again and replace the set it
// holds. `hasHotKey` affects the welcome alone, while `click` also selects three later texts.
Texts linuxTexts(IconClick click, bool hasHotKey) {
  // Whole sentences for each way the host clicks, so that each translates as a whole. The
  // middle click is the force click: Alt-click is taken by many window managers (xfwm4 and
  // Openbox move windows with it) and cannot be seen on Wayland; it still works where it
  // arrives, so it needs no words.
  const bool twice = click == IconClick::double_;
  std::string welcome;
  // Two yes-or-no inputs give four welcomes, and exactly one branch fills the string. The test for
  // both comes first, so the next branch, which checks `twice` alone, is reached only without a
  // shortcut. For example, `double_` with `hasHotKey` false fails here and takes the second text;
  // `single` with true takes the third, and `single` with false the last.
  if (twice && hasHotKey) {
    // The English sentence is also the lookup key, so changing even a space or a line break in it
    // loses its translations until the catalogues follow. The pieces are joined by the compiler
    // with nothing between them, which is why each one that breaks between words ends in a space.
    welcome = translated(
        "It lives in your panel's status area, and the icon shows the current mode:\nPurple "
        "multi-image is batch: double-click to send new screenshots from the last {minutes} "
        "minutes.\nGreen single-image is single: the send window pops up for every new "
        "screenshot.\nSwitch modes with Ctrl + Super + A, or right-click the Tavrin icon in the "
        "panel. In single mode, double-clicking the icon also switches back to batch.");
  } else if (twice) {
    // Without a shortcut the menu is the only general way named for switching modes, so no key
    // combination may appear here. A change to the shared sentences has to be made in all four
    // variants.
    welcome = translated(
        "It lives in your panel's status area, and the icon shows the current mode:\nPurple "
        "multi-image is batch: double-click to send new screenshots from the last {minutes} "
        "minutes.\nGreen single-image is single: the send window pops up for every new "
        "screenshot.\nSwitch modes from the menu: right-click the Tavrin icon in the panel. In "
        "single mode, double-clicking the icon also switches back to batch.");
  } else if (hasHotKey) {
    // The key combination is spelled out in this text and in the first variant; both must agree
    // with the shortcut that the desktop really offers.
    welcome = translated(
        "It lives in your panel's status area, and the icon shows the current mode:\nPurple "
        "multi-image is batch: click to send new screenshots from the last {minutes} "
        "minutes.\nGreen single-image is single: the send window pops up for every new "
        "screenshot.\nSwitch modes with Ctrl + Super + A, or right-click the Tavrin icon in the "
        "panel. In single mode, clicking the icon also switches back to batch.");
  } else {
    welcome = translated(
        "It lives in your panel's status area, and the icon shows the current mode:\nPurple "
        "multi-image is batch: click to send new screenshots from the last {minutes} "
        "minutes.\nGreen single-image is single: the send window pops up for every new "
        "screenshot.\nSwitch modes from the menu: right-click the Tavrin icon in the panel. In "
        "single mode, clicking the icon also switches back to batch.");
  }
  // Designated initialisers must follow the order in which `Texts` declares its fields, so a new
  // text goes in at its declared place. `twice` selects the wording of `singleModeBody`,
  // `rangeSetBody` and `overlayBatch`. Placeholder names are part of the contract with the code
  // that fills them: `nothingToSendBody` takes {folder} and {range} while its title takes
  // {minutes}, and `menuRangeChoice` takes {value}. The 60 minutes of force resend are plain words
  // in `nothingToSendBody` and `menuForceSend`, so both need editing if that span changes. A
  // TRANSLATORS note has to stay directly above its string for gettext's extractor to attach it.
  return Texts{
      .ok = translated("OK"),
      .welcomeTitle = translated("Tavrin is running"),
      .welcomeBody = welcome,
      .singleModeTitle = translated("Single mode is on"),
      .singleModeBody =
          twice ? translated("Every new screenshot pops up the send window automatically, ready "
                             "to send just that one.\nSwitch back to batch mode to send the last "
                             "{minutes} minutes of screenshots with one double-click; the icon "
                             "turns back to the multi-image one.")
                : translated("Every new screenshot pops up the send window automatically, ready "
                             "to send just that one.\nSwitch back to batch mode to send the last "
                             "{minutes} minutes of screenshots with one click; the icon turns "
                             "back to the multi-image one."),
      .switchToBatchButton = translated("Switch to batch"),
      .stayInSingleButton = translated("Stay in single"),
      .rangeSetTitle = translated("Batch range set to the last {minutes} minutes"),
      .rangeSetBody =
          twice ? translated("Double-clicking the icon now sends unsent screenshots from the last "
                             "{minutes} minutes. To change again, right-click the Tavrin icon in "
                             "the panel and pick Batch time range.")
                : translated("Clicking the icon now sends unsent screenshots from the last "
                             "{minutes} minutes. To change again, right-click the Tavrin icon in "
                             "the panel and pick Batch time range."),
      .nothingToSendTitle = translated("No screenshots in the last {minutes} minutes"),
      .nothingToSendBody = translated(
          "Checked folder: {folder}\nBatch sends unsent screenshots from the last {range} "
          "minutes; force resend covers the last 60 minutes, including already sent.\nForce "
          "resend: right-click the Tavrin icon in the panel and choose Force resend, or "
          "middle-click the icon."),
      .couldNotStartTitle = translated("Tavrin could not start"),
      .noSharingService = translated(
          "Tavrin sends through LocalSend, KDE Connect, GSConnect or Bluetooth (BlueZ with "
          "obexd), and none of them answers on this computer. Start one of them, or install KDE "
          "Connect (Debian's kdeconnect) and pair your phone."),
      .filesNotTaken = translated(
          "No device can receive these files now: a sharing service answers, but none of its "
          "paired phones or computers is in reach. Make sure the device is on, nearby and "
          "paired."),
      .sendFailedTitle = translated("Sending failed"),
      .recordsUnsavedTitle = translated("Tavrin cannot save what it sent"),
      .recordsUnsavedBody = translated(
          "Tavrin could not write its records in {folder} ({reason}). It remembers what it sent "
          "until it quits; after that it would offer these screenshots again. Make that folder "
          "writable for you, or free space on its disk."),
      .loginItemFailedTitle = translated("Could not change start-at-login"),
      // TRANSLATORS: the reason in "Tavrin could not write its records in {folder} ({reason})".
      .reasonNotAFolder = translated("it is not a folder"),
      // TRANSLATORS: the reason in "Tavrin could not write its records in {folder} ({reason})".
      .reasonNotAFile = translated("{file} is there but is not a file"),
      // TRANSLATORS: the reason in "Tavrin could not write its records in {folder} ({reason})".
      .reasonDiskFull = translated("its disk is full"),
      .menuBatchSend = translated("Batch: send screenshots from the last {minutes} minutes"),
      .menuForceSend = translated("Force resend last 60 minutes (including already sent)"),
      .menuRange = translated("Batch time range (now {minutes} minutes)"),
      .menuRangeChoice = translated("Last {value} minutes"),
      .menuSwitchToBatch = translated("Switch to batch (send a bunch at once)"),
      .menuSwitchToSingle = translated("Switch to single (the send window pops up per shot)"),
      .menuStartAtLogin = translated("Start at login"),
      .menuQuit = translated("Quit Tavrin"),
      .toolTipSingle =
          translated("Tavrin — single (each new screenshot), batch range {minutes} minutes"),
      .toolTipBatch = translated("Tavrin — batch, last {minutes} minutes"),
      .overlaySingle = translated("Single mode: the send window pops up per shot"),
      .overlayBatch = twice ? translated("Batch mode: double-click the icon to send all")
                            : translated("Batch mode: click the icon to send all"),
  };
}

}  // namespace tavrin
