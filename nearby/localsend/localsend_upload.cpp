#include "nearby/localsend/localsend_upload.h"

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFile>
#include <QMimeDatabase>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>
#include <QUrlQuery>
#include <filesystem>

namespace tavrin {
namespace {

// A device whose person cancels drops the upload and tells the sender on its listener, in
// either order: a lost connection waits this long for that word before it is called lost.
constexpr int kLateCancelMs = 700;
// How long a cancelled upload waits for the device to answer its cancel.
constexpr int kTellCancelMs = 5000;

int statusOf(QNetworkReply* reply) {
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

}  // namespace

std::optional<LocalSendFile> localSendFileFacts(QFile& file, const std::string& path,
                                                const std::string& id) {
  struct stat info {};
  if (::fstat(file.handle(), &info) != 0 || !file.seek(0)) return std::nullopt;
  LocalSendFile facts;
  facts.id = id;
  facts.fileName = std::filesystem::path(path).filename().string();
  facts.size = info.st_size;
  facts.fileType = QMimeDatabase()
                       .mimeTypeForFileNameAndData(QString::fromStdString(facts.fileName), &file)
                       .name()
                       .toStdString();
  QCryptographicHash sha(QCryptographicHash::Sha256);
  if (!file.seek(0) || !sha.addData(&file)) return std::nullopt;
  facts.sha256 = sha.result().toHex().toStdString();
  facts.modified = static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
  return facts;
}

LocalSendUpload::LocalSendUpload(const LocalSendIdentity& identity, LocalSendSelf self,
                                 FoundLocalSendDevice device, std::vector<std::string> paths,
                                 Handlers handlers, QObject* parent)
    : QObject(parent),
      self_(std::move(self)),
      device_(std::move(device)),
      paths_(std::move(paths)),
      handlers_(std::move(handlers)) {
  self_.fingerprint = identity.fingerprint;
  tls_ = QSslConfiguration::defaultConfiguration();
  // v1.18 devices want the sender's certificate on every route.
  tls_.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(identity.certificatePem)));
  tls_.setPrivateKey(QSslKey(QByteArray::fromStdString(identity.keyPem), QSsl::Rsa));
  // Devices' certificates are self-signed: each one fails the usual checks, and is taken only
  // when it is the one the device announced (see watch()).
  tls_.setPeerVerifyMode(QSslSocket::VerifyPeer);
  http_.setProxy(QNetworkProxy::NoProxy);  // the device is on this network, never behind a proxy
}

LocalSendUpload::~LocalSendUpload() {
  finished_ = true;
  if (current_) current_->abort();
}

QNetworkRequest LocalSendUpload::request(const QString& path,
                                         const std::map<QString, QString>& query) const {
  QUrl url;
  // A device with its encryption off serves plain HTTP; one that announced HTTPS gets nothing
  // else.
  url.setScheme(device_.device.https ? "https" : "http");
  url.setHost(device_.address.toString());
  url.setPort(device_.device.port);
  url.setPath(path);
  QUrlQuery items;
  for (const auto& [name, value] : query) items.addQueryItem(name, value);
  url.setQuery(items);
  QNetworkRequest r(url);
  if (device_.device.https) r.setSslConfiguration(tls_);
  r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  return r;
}

void LocalSendUpload::watch(QNetworkReply* reply) {
  current_ = reply;
  // Pinned: the connection goes on only with the certificate that the device announced. The
  // handshake waits for this answer, so nothing is sent to another.
  connect(reply, &QNetworkReply::sslErrors, this, [this, reply](const QList<QSslError>&) {
    if (localSendFingerprint(reply->sslConfiguration().peerCertificate()) ==
        device_.device.fingerprint) {
      reply->ignoreSslErrors();
    }
  });
  connect(reply, &QNetworkReply::readyRead, this, [reply] {
    if (reply->bytesAvailable() > static_cast<qint64>(kMaxLocalSendMessageBytes)) reply->abort();
  });
}

void LocalSendUpload::start(const std::string& pin) {
  // Each file is opened once, at the first offer; an offer again (with a PIN) reads the same.
  if (opened_.empty()) {
    for (size_t i = 0; i < paths_.size(); ++i) {
      auto file = openShot(paths_[i]);
      auto facts =
          file ? localSendFileFacts(*file, paths_[i], "tavrin-" + std::to_string(i)) : std::nullopt;
      if (!facts) {
        opened_.clear();
        files_.clear();
        finish(Status(Reason::notFound, {}, paths_[i]));
        return;
      }
      opened_.push_back(std::move(file));
      files_.push_back(std::move(*facts));
    }
  }
  std::map<QString, QString> query;
  if (!pin.empty()) query["pin"] = QString::fromStdString(pin);
  QNetworkRequest r = request("/api/localsend/v2/prepare-upload", query);
  r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply =
      http_.post(r, QByteArray::fromStdString(prepareUploadRequest(self_, files_)));
  watch(reply);
  // The offer is on its way: the device's person decides now (no time limit).
  connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
    if (total > 0 && sent == total && handlers_.waiting) handlers_.waiting();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply] { prepared(reply); });
}

void LocalSendUpload::prepared(QNetworkReply* reply) {
  reply->deleteLater();
  if (finished_) return;
  const int status = statusOf(reply);
  if (status == 0) {
    const bool notAnnounced = reply->error() == QNetworkReply::SslHandshakeFailedError;
    finish(Status(notAnnounced ? Reason::notTheDevice : Reason::unreachable,
                  reply->errorString().toStdString()));
    return;
  }
  if (status == 401) {
    finish(Status(Reason::needsPin, "HTTP 401"));
    return;
  }
  if (status == 204) {
    finish(Status());  // the device needs none of them
    return;
  }
  if (status != 200) {
    finish(localSendRefusal(status));
    return;
  }
  std::set<std::string> offered;
  for (const auto& f : files_) offered.insert(f.id);
  const auto session = readPreparedUpload(reply->readAll().toStdString(), offered);
  if (!session) {
    finish(Status(Reason::badAnswer));
    return;
  }
  session_ = *session;
  next_ = 0;
  uploadNext();
}

void LocalSendUpload::uploadNext() {
  // The files it did not accept are skipped: they are not sent, and not counted as sent.
  while (next_ < files_.size() && !session_.tokens.count(files_[next_].id)) ++next_;
  if (next_ >= files_.size()) {
    finish(Status());
    return;
  }
  const LocalSendFile& file = files_[next_];
  // The file read for its offer, from the same descriptor: whatever has taken its name since.
  QFile* body = opened_[next_].release();
  if (!body || body->size() != file.size || !body->seek(0)) {
    delete body;
    finish(Status(Reason::changed, {}, paths_[next_]));
    return;
  }
  QNetworkRequest r = request("/api/localsend/v2/upload",
                              {{"sessionId", QString::fromStdString(session_.sessionId)},
                               {"fileId", QString::fromStdString(file.id)},
                               {"token", QString::fromStdString(session_.tokens[file.id])}});
  r.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
  r.setHeader(QNetworkRequest::ContentLengthHeader, QVariant::fromValue<qint64>(file.size));
  QNetworkReply* reply = http_.post(r, body);
  body->setParent(reply);
  watch(reply);
  const int index = static_cast<int>(next_);
  const int count = static_cast<int>(files_.size());
  connect(reply, &QNetworkReply::uploadProgress, this,
          [this, index, count](qint64 sent, qint64 total) {
            if (handlers_.progress && total > 0)
              handlers_.progress(index, count, static_cast<double>(sent) / total);
          });
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    reply->deleteLater();
    if (finished_) return;
    const int status = statusOf(reply);
    if (status == 200) {
      delivered_.push_back(paths_[next_]);
      ++next_;
      uploadNext();
    } else if (status == 0) {
      QTimer::singleShot(kLateCancelMs, this, [this] { finish(Status(Reason::lost)); });
    } else {
      finish(localSendRefusal(status));
    }
  });
}

void LocalSendUpload::cancel() {
  if (finished_) return;
  finished_ = true;
  // Before the person decided there is no session yet: the device goes by the sender's
  // address then, as the app does, and closes its question.
  std::map<QString, QString> query;
  if (!session_.sessionId.empty())
    query = {{"sessionId", QString::fromStdString(session_.sessionId)}};
  const QPointer<QNetworkReply> stopped = current_;
  QNetworkReply* reply = http_.post(request("/api/localsend/v2/cancel", query), QByteArray());
  watch(reply);
  connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
  told_ = reply;
  if (stopped) stopped->abort();
}

void LocalSendUpload::cancelAndLeave() {
  cancel();
  if (!told_) {
    deleteLater();
    return;
  }
  connect(told_, &QNetworkReply::finished, this, &QObject::deleteLater);
  QTimer::singleShot(kTellCancelMs, this, &QObject::deleteLater);
}

void LocalSendUpload::cancelledByDevice() {
  if (current_) current_->abort();
  finish(Status(Reason::stopped, "cancelled by the device"));
}

void LocalSendUpload::finish(Status status) {
  if (finished_) return;
  finished_ = true;
  if (handlers_.done) handlers_.done({std::move(status), delivered_});
}

}  // namespace tavrin
