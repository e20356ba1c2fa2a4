#include "nearby/quickshare/quickshare_connection.h"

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
constexpr int kClosingMs = 1500;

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
  closing_.setSingleShot(true);
  connect(&quiet_, &QTimer::timeout, this,
          [this] { failWith(Reason::timedOut, "the phone stopped answering"); });
  connect(&keepAlive_, &QTimer::timeout, this, [this] { write(share_->keepAlive()); });
  connect(&closing_, &QTimer::timeout, this, [this] {
    share_->closed();  // the files went; the phone only did not say so in time
    afterEachStep();
  });
  connect(&socket_, &QTcpSocket::connected, this, [this] {
    connected_ = true;
    write(share_->begin());
    afterEachStep();
  });
  connect(&socket_, &QTcpSocket::readyRead, this, &QuickShareConnection::readSome);
  connect(&socket_, &QTcpSocket::bytesWritten, this, [this] {
    if (share_->stage() != OutgoingShare::Stage::sending) return;
    quiet_.start(timing_.quietMs);  // the phone takes the files' bytes
    sendMore();
  });
  connect(&socket_, &QTcpSocket::disconnected, this, [this] {
    share_->closed();
    afterEachStep();
  });
  connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) return;  // disconnected() follows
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
  socket_.connectToHost(address_, port_);
}

void QuickShareConnection::cancel() {
  if (over_) return;
  write(share_->cancel());
  socket_.flush();
  afterEachStep();
}

void QuickShareConnection::write(const std::string& bytes) {
  if (!bytes.empty()) socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void QuickShareConnection::readSome() {
  // At most a frame's worth at a time: the event loop stays free however fast the phone sends.
  while (!over_ && socket_.bytesAvailable() > 0) {
    const QByteArray bytes = socket_.read(quickshare::kMaxFrameBytes);
    quiet_.start(share_->stage() == OutgoingShare::Stage::deciding ? timing_.quietWhileDecidingMs
                                                                   : timing_.quietMs);
    write(share_->received(std::string_view(bytes.constData(), bytes.size())));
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
      keepAlive_.start(timing_.keepAliveMs);
      quiet_.start(timing_.quietWhileDecidingMs);
      emit waitingForDecision();
      return;
    case OutgoingShare::Stage::sending:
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
      quiet_.stop();  // the disconnect has a time of its own
      closing_.start(kClosingMs);
      return;
    }
    QFile& file = *files_[file_];
    const qint64 size = sizes_[file_];
    QByteArray chunk(static_cast<int>(std::min(kChunkBytes, size - offset_)), Qt::Uninitialized);
    if (!file.seek(offset_) || file.read(chunk.data(), chunk.size()) != chunk.size()) {
      write(share_->cancel());  // the phone is told; what it has of the file is not kept
      failWith(Reason::notFound, "could not be read", names_[file_]);
      return;
    }
    write(share_->fileChunk(file_, offset_, std::string_view(chunk.constData(), chunk.size())));
    offset_ += chunk.size();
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
  keepAlive_.stop();
  closing_.stop();
  socket_.disconnectFromHost();
  emit ended(ending, fault);
}

void QuickShareConnection::failWith(Reason reason, const std::string& detail,
                                    const std::string& subject) {
  finishWith(OutgoingShare::Ending::fault, Status(reason, detail, subject));
}

}  // namespace tavrin
