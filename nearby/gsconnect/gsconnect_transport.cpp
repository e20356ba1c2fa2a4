#include "nearby/gsconnect/gsconnect_transport.h"

#include <QDBusArgument>
#include <QTimer>
#include <cctype>
#include <filesystem>

#include "core/text_template.h"
#include "gtk_actions_proxy.h"
#include "object_manager_proxy.h"
#include "platform/linux/translation.h"
#include "platform/qt/dbus/dbus_call.h"

namespace tavrin {
namespace {

const QString kService = "org.gnome.Shell.Extensions.GSConnect";
const QString kRoot = "/org/gnome/Shell/Extensions/GSConnect";
const QString kDevice = "org.gnome.Shell.Extensions.GSConnect.Device";
// How long a file's offer takes GSConnect to write (it reads the file first), with room.
constexpr int kOfferGapMs = 400;
// GSConnect tells a transfer's start as soon as it has the file (within the time of an answer);
// its end may take twice that, and as long as the file needs over a slow network.
constexpr std::uintmax_t kSlowBytesPerSecond = 100 * 1024;

// Whether GSConnect's sentence names this file, as a whole name: "1.png" is not named by a
// sentence about "11.png" or "1.png.bak" (a letter or digit on either side, or a dot, dash or
// underscore with one beyond it, is part of another name; a sentence's own full stop is not).
bool namesFile(const std::string& sentence, const std::string& name) {
  const auto alnum = [&](size_t i) {
    return i < sentence.size() && std::isalnum(static_cast<unsigned char>(sentence[i])) != 0;
  };
  // Whether another name goes on at `i`, looking away from the match by `step`.
  const auto goesOn = [&](size_t i, int step) {
    if (i >= sentence.size()) return false;
    const char c = sentence[i];
    return alnum(i) || ((c == '.' || c == '-' || c == '_') && alnum(i + step));
  };
  for (size_t at = sentence.find(name); !name.empty() && at != std::string::npos;
       at = sentence.find(name, at + 1)) {
    if ((at == 0 || !goesOn(at - 1, -1)) && !goesOn(at + name.size(), 1)) return true;
  }
  return false;
}

QDBusArgument structure(const QString& text, bool flag) {
  QDBusArgument argument;
  argument.beginStructure();
  argument << text << flag;
  argument.endStructure();
  return argument;
}

}  // namespace

GsconnectTransport::GsconnectTransport(QDBusConnection bus, std::function<std::string()> address,
                                       int timeoutMs)
    : SessionServiceTransport(bus, kService, "GSConnect", timeoutMs),
      objects_(std::make_unique<OrgFreedesktopDBusObjectManagerInterface>(kService, kRoot, bus)),
      address_(std::move(address)) {
  waiting_.setSingleShot(true);
  connect(&waiting_, &QTimer::timeout, this, [this] {
    fileEnded(Status(Reason::timedOut, transfer_.empty() ? "not begun" : "not ended", fileName()));
  });
  registerDBusTypes();
  registerGtkActionTypes();
  objects_->setTimeout(timeoutMs);
  // Devices come and go, connect, pair, and have their actions enabled or not.
  using Objects = OrgFreedesktopDBusObjectManagerInterface;
  connect(objects_.get(), &Objects::InterfacesAdded, this, &GsconnectTransport::refresh);
  connect(objects_.get(), &Objects::InterfacesRemoved, this, &GsconnectTransport::refresh);
  bus_.connect(kService, QString(), "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
               SLOT(refresh()));
  bus_.connect(kService, QString(), OrgGtkActionsInterface::staticInterfaceName(), "Changed", this,
               SLOT(refresh()));
  askWhetherPresent();
}

GsconnectTransport::~GsconnectTransport() = default;

void GsconnectTransport::refresh() {
  if (!present()) return;
  if (!notices_) {
    notices_ = std::make_unique<GsconnectTransferNotices>(bus_, address_());
    connect(notices_.get(), &GsconnectTransferNotices::heard, this, &GsconnectTransport::heard);
  }
  const unsigned generation = ++generation_;
  whenAnswered(objects_->GetManagedObjects(), this,
               [this, generation](const QDBusPendingReply<DBusManagedObjects>& reply) {
                 if (generation != generation_) return;
                 listed();
                 if (reply.isError()) return;
                 names_.clear();
                 ids_.clear();
                 emit changed();
                 const DBusManagedObjects objects = reply.value();
                 if (done_) leftIfGone(objects);
                 for (auto it = objects.begin(); it != objects.end(); ++it) {
                   const auto device = it.value().find(kDevice);
                   if (device == it.value().end()) continue;
                   const QVariantMap& p = device.value();
                   if (!p.value("Connected").toBool() || !p.value("Paired").toBool()) continue;
                   ids_[it.key().path().toStdString()] = p.value("Id").toString().toStdString();
                   listIfItTakesFiles(generation, it.key().path(),
                                      p.value("Name", p.value("Id")).toString());
                 }
               });
}

void GsconnectTransport::leftIfGone(const DBusManagedObjects& objects) {
  const auto object = objects.find(QDBusObjectPath(device_));
  if (object != objects.end()) {
    const auto device = object.value().find(kDevice);
    if (device != object.value().end() && device.value().value("Connected").toBool()) return;
  }
  // GSConnect ignores a share to a device it lost; the files not sent yet stay unsent.
  waiting_.stop();
  transfer_.clear();
  finish(Status(Reason::gone), delivered_);
}

void GsconnectTransport::listIfItTakesFiles(unsigned generation, const QString& path,
                                            const QString& name) {
  OrgGtkActionsInterface actions(kService, path, bus_);
  actions.setTimeout(timeoutMs_);
  whenAnswered(
      actions.Describe("shareFile"), this,
      [this, generation, path, name](const QDBusPendingReply<GtkActionDescription>& share) {
        if (generation != generation_ || share.isError() || !share.value().enabled) return;
        names_[path.toStdString()] = name.toStdString();
        emit changed();
      });
}

void GsconnectTransport::send(const NearbyDevice& device, const std::vector<std::string>& paths,
                              Handlers handlers) {
  orphan_.reset();
  listening_ = notices_ && notices_->hearing();  // for the whole send, one way
  const unsigned send = beginSend(std::move(handlers.done));
  progress_ = std::move(handlers.progress);
  device_ = QString::fromStdString(device.id);
  paths_ = paths;
  next_ = 0;
  transfer_.clear();
  delivered_.clear();
  failure_ = Status();
  shareNext(send);
}

void GsconnectTransport::cancel() {
  // The file under way was handed to GSConnect (or is being): its start may come later.
  if (done_ && transfer_.empty() && next_ < paths_.size() && listening_) {
    const auto device = ids_.find(device_.toStdString());
    if (device != ids_.end()) orphan_ = Orphan{device->second, fileName()};
  }
  waiting_.stop();
  if (done_) cancelTransfer();
  SessionServiceTransport::cancel();
}

void GsconnectTransport::cancelTransfer() {
  // GSConnect would go on with the file on its own.
  if (!transfer_.empty()) {
    OrgGtkActionsInterface actions(kService, device_, bus_);
    actions.Activate("cancelTransfer", {QVariant::fromValue(QString::fromStdString(transfer_))},
                     {});
  }
  transfer_.clear();
}

std::string GsconnectTransport::fileName() const {
  if (next_ >= paths_.size()) return {};
  return std::filesystem::path(paths_[next_]).filename().string();
}

void GsconnectTransport::shareNext(unsigned send) {
  if (!sending(send)) return;  // cancelled meanwhile
  if (next_ == paths_.size()) {
    if (failure_.ok()) {
      finish(Status());
    } else {
      finish(failure_, delivered_);
    }
    return;
  }
  if (progress_) progress_({static_cast<int>(next_), static_cast<int>(paths_.size()), 0});
  OrgGtkActionsInterface actions(kService, device_, bus_);
  actions.setTimeout(timeoutMs_);
  // shareFile takes (sb): the file, and whether the device should open it. The `av` of
  // Activate is itself the variant around it: one level, not a variant in a variant.
  const QDBusArgument file = structure(QString::fromStdString(paths_[next_]), false);
  transfer_.clear();
  // (GSConnect tells the transfer's start while it takes the file: the notice may come
  // before this answer, on the monitor's connection.)
  whenAnswered(actions.Activate("shareFile", {QVariant::fromValue(file)}, {}), this,
               [this, send, index = next_](const QDBusPendingReply<>& reply) {
                 if (!sending(send)) return;
                 if (reply.isError()) {
                   finish(dbusFailure(reply.reply()), delivered_);
                   return;
                 }
                 if (listening_) {
                   // Unless its start (or its end) was heard already, it is waited for.
                   if (index == next_ && transfer_.empty()) waiting_.start(timeoutMs_);
                   return;
                 }
                 delivered_.push_back(paths_[next_++]);  // handed over
                 // GSConnect writes each file's offer to the device on its own, unqueued: two
                 // offers written at once lose one of them, whose transfer then never
                 // starts. Unheard, the next file waits until this one's offer has gone out.
                 QTimer::singleShot(next_ == paths_.size() ? 0 : kOfferGapMs, this,
                                    [this, send] { shareNext(send); });
               });
}

void GsconnectTransport::heard(const TransferNotice& notice) {
  if (orphan_ && notice.kind == TransferNotice::Kind::started && notice.device == orphan_->device &&
      namesFile(notice.body, orphan_->file)) {
    transfer_ = notice.id;
    cancelTransfer();
    orphan_.reset();
    return;
  }
  if (!done_ || !listening_ || next_ >= paths_.size()) return;
  const auto device = ids_.find(device_.toStdString());
  if (device == ids_.end() || notice.device != device->second) return;
  if (transfer_.empty()) {
    // The first notice of the file's own (GSConnect's sentence names it): its start, or its
    // end when the start went unheard.
    if (!namesFile(notice.body, fileName())) return;
    transfer_ = notice.id;
    if (notice.kind == TransferNotice::Kind::started) {
      std::error_code error;
      const std::uintmax_t size = std::filesystem::file_size(paths_[next_], error);
      const std::uintmax_t slow = error ? 0 : size / kSlowBytesPerSecond * 1000;
      waiting_.start(static_cast<int>(std::min<std::uintmax_t>(2 * timeoutMs_ + slow, 3600000)));
      return;
    }
  } else if (notice.id != transfer_ || notice.kind == TransferNotice::Kind::started) {
    return;
  }
  fileEnded(notice.kind == TransferNotice::Kind::sent
                ? Status()
                : Status(Reason::peerFailed, "", fileName()).withMessage(notice.body));
}

void GsconnectTransport::fileEnded(const Status& status) {
  waiting_.stop();
  if (!done_ || next_ >= paths_.size()) return;
  if (status.reason() == Reason::timedOut) {
    // A device that does not finish one file would not finish the next: the rest stays unsent.
    cancelTransfer();
    finish(status, delivered_);
    return;
  }
  if (status.ok()) {
    delivered_.push_back(paths_[next_]);
  } else if (failure_.ok()) {
    failure_ = status;
  }
  transfer_.clear();
  ++next_;
  shareNext(send_);
}

std::string GsconnectTransport::failureText(const Status& status, const std::string& device) const {
  if (status.reason() == Reason::peerFailed) {
    return fillText(translated("GSConnect could not send \"{file}\" to {device}."),
                    {{"file", status.subject()}, {"device", device}});
  }
  if (status.reason() == Reason::gone) {
    return fillText(translated("{device} went out of GSConnect's reach while it was sending."),
                    {{"device", device}});
  }
  if (status.reason() == Reason::timedOut) {
    return fillText(translated("GSConnect did not finish sending \"{file}\" to {device}."),
                    {{"file", status.subject()}, {"device", device}});
  }
  return SessionServiceTransport::failureText(status, device);
}

}  // namespace tavrin
