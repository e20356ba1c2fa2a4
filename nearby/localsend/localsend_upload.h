// One send to a LocalSend device: the preparation (which waits while the person decides), then
// each accepted file in order, over HTTPS pinned to the certificate the device announced, or
// over HTTP to a device that announced that its encryption is off.
#pragma once

#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "nearby/localsend/localsend_discovery.h"
#include "nearby/localsend/localsend_identity.h"
#include "nearby/localsend/localsend_messages.h"
#include "nearby/open_shot.h"
#include "nearby/transport.h"

class QNetworkReply;

namespace tavrin {

class LocalSendUpload : public QObject {
  Q_OBJECT
 public:
  // `progress(file, fraction)` while a file goes up; `waiting()` once the device has the
  // offer and its person decides; `done` exactly once, on the event loop.
  struct Handlers {
    std::function<void()> waiting;
    std::function<void(int file, int files, double fraction)> progress;
    // Its `delivered`: the paths that arrived, in order. A device that asks for its PIN ends
    // the send as needsPin.
    std::function<void(const SendOutcome&)> done;
  };

  LocalSendUpload(const LocalSendIdentity& identity, LocalSendSelf self,
                  FoundLocalSendDevice device, std::vector<std::string> paths, Handlers handlers,
                  QObject* parent = nullptr);
  ~LocalSendUpload() override;

  // Offers the files; `pin` when the person typed the device's PIN.
  void start(const std::string& pin = {});
  // Tells the device (POST /cancel) and stops; `done` is not called any more.
  void cancel();
  // The same, for an upload nobody holds any more: it deletes itself once the device has
  // answered the cancel, or has not for a while.
  void cancelAndLeave();
  // The device's person cancelled: ends with that reason, keeping what arrived before.
  void cancelledByDevice();
  const FoundLocalSendDevice& device() const { return device_; }

 private:
  QNetworkRequest request(const QString& path, const std::map<QString, QString>& query) const;
  void watch(QNetworkReply* reply);
  void prepared(QNetworkReply* reply);
  void uploadNext();
  void finish(Status status);

  QSslConfiguration tls_;
  LocalSendSelf self_;
  FoundLocalSendDevice device_;
  std::vector<std::string> paths_;
  std::vector<LocalSendFile> files_;
  std::vector<std::unique_ptr<QFile>> opened_;  // of paths_, until each is uploaded
  Handlers handlers_;
  QNetworkAccessManager http_;
  QPointer<QNetworkReply> current_;
  QPointer<QNetworkReply> told_;  // the cancel, on its way to the device
  PreparedUpload session_;
  size_t next_ = 0;
  std::vector<std::string> delivered_;
  bool finished_ = false;
};

// What is offered for an opened file: its name (of `path`), size, MIME type, SHA-256 and
// modification time; nothing when it cannot be read.
std::optional<LocalSendFile> localSendFileFacts(QFile& file, const std::string& path,
                                                const std::string& id);

}  // namespace tavrin
