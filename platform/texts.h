// Every text the controller shows, each a whole sentence in its platform's words and language.
// Values go in as named placeholders ({minutes}), filled by `fillText`, so that a translator
// sees whole sentences and may move the values. Each backend gives its set: the test backend
// the texts the program was first written with (macOS), the Linux backend its own, translated.
#pragma once

#include <string>

namespace tavrin {

struct Texts {
  std::string ok;  // the button that closes an alert

  // The first launch. {minutes}: the batch range.
  std::string welcomeTitle;
  std::string welcomeBody;

  // A click in single mode.
  std::string singleModeTitle;
  std::string singleModeBody;  // {minutes}
  std::string switchToBatchButton;
  std::string stayInSingleButton;

  // The batch range chosen from the menu. {minutes}: the new range.
  std::string rangeSetTitle;
  std::string rangeSetBody;

  // A batch send that finds nothing. {minutes}: the range looked at; {range}: the batch range;
  // {folder}: the folder looked in.
  std::string nothingToSendTitle;
  std::string nothingToSendBody;

  // Sending.
  std::string couldNotStartTitle;
  std::string noSharingService;
  std::string filesNotTaken;
  std::string sendFailedTitle;  // above the service's own reason
  std::string recordsUnsavedTitle;
  std::string recordsUnsavedBody;  // {folder}: the support folder; {reason}: why not

  std::string loginItemFailedTitle;  // above the desktop's own reason

  // Why a file could not be written, where the system's own words say less ({file}: the
  // file's name). Other reasons are told in the system's words.
  std::string reasonNotAFolder;
  std::string reasonNotAFile;
  std::string reasonDiskFull;

  // The status icon's menu. {minutes}: the batch range; {value}: one range to choose.
  std::string menuBatchSend;
  std::string menuForceSend;
  std::string menuRange;
  std::string menuRangeChoice;
  std::string menuSwitchToBatch;
  std::string menuSwitchToSingle;
  std::string menuStartAtLogin;
  std::string menuQuit;

  // The icon's tooltip ({minutes}: the batch range) and the mode overlay.
  std::string toolTipSingle;
  std::string toolTipBatch;
  std::string overlaySingle;
  std::string overlayBatch;
};

}  // namespace tavrin
