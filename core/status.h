// Why something did not work, from the call that failed to the place that shows it. A status
// says what went wrong in a word the code can act on, and keeps what the system or the other
// side said; it becomes a sentence, in the user's language, only where a person is shown it.
#pragma once

#include <string>

namespace tavrin {

enum class Reason {
  ok,
  cancelled,  // the person stopped it
  // Files and folders.
  notFound,      // not there (any more), or not readable
  noPermission,  // the user may not
  diskFull,
  readOnly,
  notAFolder,  // a folder on the way is something else
  notAFile,    // something else stands in the file's place
  changed,     // a file changed after it was offered
  // Devices and the services that reach them.
  gone,           // the device or service is no longer there
  unreachable,    // no connection could be made
  lost,           // the connection broke while sending
  stopped,        // the other side stopped while sending (its service, or its person)
  timedOut,       // no answer, or no progress, in time
  stalled,        // it stopped taking the bytes sent
  refused,        // the other side said no
  undecided,      // its person did not answer in time (as the other side says)
  needsPin,       // the device asks for its PIN
  wrongPin,       // and the one given was not right
  tooManyTries,   // it refuses for now after wrong PINs
  busy,           // it is receiving from someone else
  notWanted,      // it needs none of the files
  mismatch,       // a file did not arrive as offered
  notUnderstood,  // it did not understand what Tavrin sent
  peerFailed,     // it ran into a problem of its own
  badAnswer,      // its answer is none Tavrin knows
  notTheDevice,   // it is not the device it announced
  badAddress,     // what the user typed is no address
  ownAddress,     // the address is this computer's
  failed,         // anything else: the detail says what
};

class Status {
 public:
  Status() = default;  // nothing went wrong
  explicit Status(Reason reason, std::string detail = {}, std::string subject = {})
      : reason_(reason), detail_(std::move(detail)), subject_(std::move(subject)) {}
  // An operating system's error number, with its words.
  static Status fromErrno(int error, std::string subject = {});

  bool ok() const { return reason_ == Reason::ok; }
  Reason reason() const { return reason_; }
  // What the system or the other side said: the system's words for an error number, a D-Bus
  // error's name, an HTTP status, a peer's own message.
  const std::string& detail() const { return detail_; }
  // What it concerns, where the words need it: a file, an address, a place in a list.
  const std::string& subject() const { return subject_; }
  // A second word from the other side (a D-Bus error's message beside its name).
  const std::string& message() const { return message_; }
  Status& withMessage(std::string message) {
    message_ = std::move(message);
    return *this;
  }

 private:
  Reason reason_ = Reason::ok;
  std::string detail_;
  std::string subject_;
  std::string message_;
};

}  // namespace tavrin
