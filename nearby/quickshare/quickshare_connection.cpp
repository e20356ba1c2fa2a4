#include "nearby/quickshare/quickshare_connection.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QMimeDatabase>
#include <QNetworkProxy>
#include <QRandomGenerator>

#include "nearby/open_shot.h"

namespace tavrin {

using quickshare::OutgoingShare;

namespace {

// 4 letters or digits, new for each send.
std::string endpointId() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string id;
  for (int i = 0; i < 4; ++i) id.push_back(alphabet[QRandomGenerator::global()->bounded(36)]);
  return id;
}

// What the connection's buffer may hold before more chunks go: enough to keep it busy.
constexpr qint64 kBufferedBytes = 2 * QuickShareConnection::kChunkBytes;
constexpr int kDrainLookMs = 10;

}  // namespace

QuickShareConnection::QuickShareConnection(QHostAddress address, quint16 port, std::string name,
                                           const std::vector<std::string>& paths, QObject* parent,
                                           Timing timing)
    : QObject(parent), address_(std::move(address)), port_(port), timing_(timing) {
  std::vector<quickshare::OutgoingFile> files;
  for (const auto& path : paths) {
    auto file = openShot(path);
    const std::string fileName = path.substr(path.find_last_of('/') + 1);
    if (!file || file->size() <= 0) {  // the phone refuses an empty file
      openFailure_ = QString::fromStdString(fileName);
      break;
    }
    const QString mime =
        QMimeDatabase()
            .mimeTypeForFileNameAndData(QString::fromStdString(fileName), file.get())
            .name();
    files.push_back({fileName, file->size(), mime.toStdString()});
    names_.push_back(fileName);
    sizes_.push_back(file->size());
    files_.push_back(std::move(file));
  }
  share_ = std::make_unique<OutgoingShare>(std::move(name), endpointId(), std::move(files),
                                           quickshare::Ukey2Client::start());
  quiet_.setSingleShot(true);
  handshake_.setSingleShot(true);
  frame_.setSingleShot(true);
  closing_.setSingleShot(true);
  connect(&handshake_, &QTimer::timeout, this,
          [this] { failWith(Reason::timedOut, "the phone did not finish the handshake"); });
  connect(&frame_, &QTimer::timeout, this,
          [this] { failWith(Reason::timedOut, "a message of the phone's did not come whole"); });
  connect(&quiet_, &QTimer::timeout, this, [this] {
    const OutgoingShare::Stage stage = share_->stage();
    if (stage == OutgoingShare::Stage::sending || stage == OutgoingShare::Stage::closing) {
      failWith(Reason::stalled, "the phone stopped taking the files' bytes");
    } else {
      failWith(Reason::timedOut, "the phone stopped answering");
    }
  });
  connect(&keepAlive_, &QTimer::timeout, this, [this] { write(share_->keepAlive()); });
  // Every byte is on the phone, and it said nothing since: whether it saved the files is
  // unknown, so they are not counted as sent.
  connect(&closing_, &QTimer::timeout, this,
          [this] { failWith(Reason::timedOut, "the phone did not confirm the disconnect"); });
  connect(&draining_, &QTimer::timeout, this, &QuickShareConnection::checkDelivery);
  connect(&socket_, &QTcpSocket::connected, this, [this] {
    connected_ = true;
    // The same socket, held apart from Qt's descriptor: it can be asked what the phone took
    // also after Qt let go of it at the phone's close.
    observer_ = ::fcntl(static_cast<int>(socket_.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    write(share_->begin());
    afterEachStep();
  });
  connect(&socket_, &QTcpSocket::readyRead, this, &QuickShareConnection::readSome);
  connect(&socket_, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) {
    handedOver_ += bytes;
    if (share_->stage() == OutgoingShare::Stage::closing) checkDelivery();
    if (share_->stage() != OutgoingShare::Stage::sending) return;
    quiet_.start(timing_.quietMs);  // the phone takes the files' bytes
    sendMore();
  });
  connect(&socket_, &QTcpSocket::disconnected, this, [this] {
    share_->closed();
    afterEachStep();
  });
  connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) {
      // The phone closed. In order, after taking every byte, that ends the send as sent.
      if (share_->stage() == OutgoingShare::Stage::closing) {
        checkDelivery();
        if (allOnThePhone_) share_->delivered();
      }
      return;  // disconnected() follows
    }
    // Before the connection was made the phone is not where it said; after, the connection
    // broke.
    failWith(share_->stage() == OutgoingShare::Stage::handshake && !connected_ ? Reason::unreachable
                                                                               : Reason::lost,
             socket_.errorString().toStdString());
  });
}

QuickShareConnection::~QuickShareConnection() {
  over_ = true;
  socket_.abort();
  if (observer_ >= 0) ::close(observer_);
}

void QuickShareConnection::start() {
  if (!openFailure_.isEmpty()) {
    QTimer::singleShot(0, this, [this] {
      failWith(Reason::notFound, "cannot be read", openFailure_.toStdString());
    });
    return;
  }
  socket_.setProxy(QNetworkProxy::NoProxy);  // a phone on this network, never through a proxy
  quiet_.start(timing_.quietMs);
  handshake_.start(timing_.handshakeMs);
  socket_.connectToHost(address_, port_);
}

void QuickShareConnection::cancel() {
  if (over_) return;
  write(share_->cancel());
  socket_.flush();
  afterEachStep();
}

void QuickShareConnection::write(const std::string& bytes) {
  if (bytes.empty()) return;
  const qint64 taken = socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
  if (taken > 0) written_ += taken;
}

void QuickShareConnection::readSome() {
  // At most a frame's worth at a time: the event loop stays free however fast the phone sends.
  while (!over_ && socket_.bytesAvailable() > 0) {
    const QByteArray bytes = socket_.read(quickshare::kMaxFrameBytes);
    quiet_.start(share_->stage() == OutgoingShare::Stage::deciding ? timing_.quietWhileDecidingMs
                                                                   : timing_.quietMs);
    write(share_->received(std::string_view(bytes.constData(), bytes.size())));
    // Bytes that come slowly enough keep the quiet time away, never a frame's own end.
    if (!share_->frameUnderWay()) {
      frame_.stop();
    } else if (!frame_.isActive()) {
      frame_.start(timing_.frameMs);
    }
    if (share_->stage() == OutgoingShare::Stage::closing) checkDelivery();
    afterEachStep();
  }
}

qint64 QuickShareConnection::bytesNotOnThePhone() const {
  // A connection the phone reset (it closed with bytes unread) has its queue emptied: only
  // one still open, or closed by the phone in order, tells what its TCP took.
  tcp_info info{};
  socklen_t length = sizeof info;
  if (observer_ < 0 || ::getsockopt(observer_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      (info.tcpi_state != TCP_ESTABLISHED && info.tcpi_state != TCP_CLOSE_WAIT)) {
    return -1;
  }
  int queued = 0;  // handed to the system, and not yet acknowledged by the phone's TCP
  if (::ioctl(observer_, SIOCOUTQ, &queued) != 0) return -1;
  return (written_ - handedOver_) + queued;
}

void QuickShareConnection::checkDelivery() {
  if (over_ || share_->stage() != OutgoingShare::Stage::closing) return;
  if (!allOnThePhone_) {
    const qint64 left = bytesNotOnThePhone();
    if (left < 0) return;  // the connection broke: its close ends the send as a fault
    if (notOnThePhone_ < 0 || left < notOnThePhone_) {
      quiet_.start(timing_.quietMs);  // the phone takes the bytes
      notOnThePhone_ = left;
    }
    if (left > 0) return;
    allOnThePhone_ = true;
    quiet_.stop();
    draining_.stop();
    closing_.start(timing_.confirmMs);
  }
  if (share_->phoneConfirmed()) {
    share_->delivered();
    afterEachStep();
  }
}

void QuickShareConnection::afterEachStep() {
  if (over_) return;
  const OutgoingShare::Stage stage = share_->stage();
  if (!codeTold_ && !share_->code().empty()) {
    codeTold_ = true;
    emit codeShown(QString::fromStdString(share_->code()));
  }
  if (stage == shown_) return;
  shown_ = stage;
  switch (stage) {
    case OutgoingShare::Stage::deciding:
      handshake_.stop();
      keepAlive_.start(timing_.keepAliveMs);
      quiet_.start(timing_.quietWhileDecidingMs);
      emit waitingForDecision();
      return;
    case OutgoingShare::Stage::sending:
      handshake_.stop();
      keepAlive_.stop();
      // From now on the phone is quiet while it reads: it counts as gone when it stops taking
      // what is written.
      quiet_.start(timing_.quietMs);
      sendMore();
      return;
    case OutgoingShare::Stage::ended:
      if (share_->ending() == OutgoingShare::Ending::fault) {
        failWith(share_->faultReason(), share_->fault());
      } else {
        finishWith(share_->ending());
      }
      return;
    default:
      return;
  }
}

void QuickShareConnection::sendMore() {
  while (!over_ && share_->stage() == OutgoingShare::Stage::sending &&
         socket_.bytesToWrite() < kBufferedBytes) {
    if (file_ >= files_.size()) {
      write(share_->finish());
      // From now on: until every byte is on the phone, its TCP taking them is the progress,
      // and a stop in it the phone stopping; then its confirmation has a time of its own.
      draining_.start(kDrainLookMs);
      checkDelivery();
      return;
    }
    QFile& file = *files_[file_];
    const qint64 size = sizes_[file_];
    // The same two buffers for every piece: a fresh one of this size is mapped anew each time,
    // and the system's page faults would cost more than the copying.
    const qint64 piece = std::min(kChunkBytes, size - offset_);
    piece_.resize(static_cast<std::size_t>(piece));
    if (!file.seek(offset_) || file.read(piece_.data(), piece) != piece) {
      write(share_->cancel());  // the phone is told; what it has of the file is not kept
      failWith(Reason::notFound, "could not be read", names_[file_]);
      return;
    }
    sealed_.clear();
    share_->fileChunkInto(sealed_, file_, offset_, piece_);
    write(sealed_);
    offset_ += piece;
    emit progress(static_cast<int>(file_), static_cast<int>(files_.size()),
                  size > 0 ? static_cast<double>(offset_) / static_cast<double>(size) : 1.0);
    if (offset_ >= size) {
      ++file_;
      offset_ = 0;
    }
  }
}

void QuickShareConnection::finishWith(OutgoingShare::Ending ending, const Status& fault) {
  if (over_) return;
  over_ = true;
  quiet_.stop();
  handshake_.stop();
  frame_.stop();
  keepAlive_.stop();
  closing_.stop();
  draining_.stop();
  socket_.disconnectFromHost();
  if (observer_ >= 0) ::close(observer_);
  observer_ = -1;
  emit ended(ending, fault);
}

void QuickShareConnection::failWith(Reason reason, const std::string& detail,
                                    const std::string& subject) {
  finishWith(OutgoingShare::Ending::fault, Status(reason, detail, subject));
}

}  // namespace tavrin
