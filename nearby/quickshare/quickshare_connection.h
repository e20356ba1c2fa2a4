// One send to a Quick Share phone over its TCP port: the files opened once, the protocol run
// by OutgoingShare, the files streamed in 512 KiB chunks as the connection drains, keep-alives
// while the phone's person decides, and a phone that goes quiet, or stops taking the files'
// bytes, let go. The send is sent only once every byte has left this computer and the phone's
// TCP acknowledged it, and the phone then confirmed the disconnect or closed in order. Never
// blocks.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "nearby/quickshare/outgoing_share.h"

class QFile;

namespace tavrin {

// How long a phone may say nothing (while its person decides it sends keep-alives), and how
// often Tavrin sends its own meanwhile.
struct QuickShareTiming {
  int quietMs = 15000;
  int quietWhileDecidingMs = 30000;
  int keepAliveMs = 5000;
  // Once every byte is on the phone: how long it may take to confirm the disconnect.
  int confirmMs = 5000;
  // How long the handshake may take in all, up to the phone's person deciding, and a frame of
  // the phone's from its first byte to its last: a peer that drips its bytes is let go.
  int handshakeMs = 20000;
  int frameMs = 15000;
};

class QuickShareConnection : public QObject {
  Q_OBJECT
 public:
  using Timing = QuickShareTiming;

  // `name`: this computer's, as the phone shows it. The files are opened here; one that cannot
  // be ends the send at start() with a fault naming it.
  QuickShareConnection(QHostAddress address, quint16 port, std::string name,
                       const std::vector<std::string>& paths, QObject* parent = nullptr,
                       Timing timing = Timing());
  ~QuickShareConnection() override;

  // For a phone that scanned Tavrin's QR code: the proof, signed with the code's key (before
  // start()).
  void proveScannedCode(std::function<std::string(std::string_view authString)> sign) {
    share_->proveScannedCode(std::move(sign));
  }
  void start();
  // Tells the phone and ends the send (ended() follows, cancelledHere).
  void cancel();

  static constexpr qint64 kChunkBytes = 512 * 1024;

 signals:
  void codeShown(const QString& code);
  void waitingForDecision();
  // Of file `file` (0-based) of `files`, `fraction` sent.
  void progress(int file, int files, double fraction);
  // Once: how the send ended, and for a fault what went wrong (its reason, with the detail for
  // the log and, for a file that cannot be read, the file's name as the subject).
  void ended(quickshare::OutgoingShare::Ending ending, const tavrin::Status& fault);

 private:
  void write(const std::string& bytes);
  void readSome();
  void afterEachStep();
  void sendMore();
  // While closing: whether every byte written is on the phone now, and, once it is and the
  // phone confirmed, the send's end.
  void checkDelivery();
  qint64 bytesNotOnThePhone() const;
  void finishWith(quickshare::OutgoingShare::Ending ending, const Status& fault = Status());
  void failWith(Reason reason, const std::string& detail, const std::string& subject = {});

  QHostAddress address_;
  quint16 port_;
  Timing timing_;
  std::vector<std::unique_ptr<QFile>> files_;
  std::vector<std::string> names_;
  std::vector<qint64> sizes_;  // as announced: what the phone takes of each, however it grows
  QString openFailure_;
  std::unique_ptr<quickshare::OutgoingShare> share_;
  QTcpSocket socket_;
  QTimer quiet_;
  QTimer handshake_;
  QTimer frame_;
  QTimer keepAlive_;
  QTimer closing_;      // the phone's confirmation, once every byte is on it
  QTimer draining_;     // looks how much of what was written the phone's TCP took
  std::string piece_;   // a file's piece, as read
  std::string sealed_;  // and as it goes
  quickshare::OutgoingShare::Stage shown_ = quickshare::OutgoingShare::Stage::handshake;
  std::size_t file_ = 0;
  qint64 offset_ = 0;
  int observer_ = -1;          // the socket's own descriptor, apart from Qt's
  qint64 written_ = 0;         // handed to Qt's socket
  qint64 handedOver_ = 0;      // of it, by Qt to the system
  qint64 notOnThePhone_ = -1;  // while closing, at the last look (-1: not looked yet)
  bool allOnThePhone_ = false;
  bool codeTold_ = false;
  bool over_ = false;
  bool connected_ = false;
};

}  // namespace tavrin
