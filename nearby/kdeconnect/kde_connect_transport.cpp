/*
 * Lists the paired, reachable devices whose share plugin is loaded and hands them files as URLs
 * over D-Bus, then follows the transfer where its job view can be heard. Listing is asynchronous:
 * refresh() starts a new generation of queries, and answers that belong to an older one are
 * dropped. A send goes from the daemon's answer to shareUrls, through the first job view call that
 * names one of its files, to the call that ends that view. followed_ holds what is known of that
 * transfer, and wait_ limits each silence on the way.
 */
#include "nearby/kdeconnect/kde_connect_transport.h"

#include <QDBusMetaType>
#include <algorithm>
#include <filesystem>

#include "core/file_url.h"
#include "core/text_template.h"
#include "kdeconnect_proxy.h"
#include "platform/linux/translation.h"
#include "platform/qt/dbus/dbus_call.h"

namespace tavrin {
namespace {

const QString kService = "org.kde.kdeconnect";
const QString kDaemonPath = "/modules/kdeconnect";
constexpr uint32_t kKilled = 1;  // KJob's error when its job was cancelled

// Example: the id "abc" gives "/modules/kdeconnect/devices/abc"; send() adds "/share" to reach the
// device's share plugin.
QString devicePath(const QString& id) {
  return kDaemonPath + "/devices/" + id;
}

}  // namespace

KdeConnectTransport::KdeConnectTransport(QDBusConnection bus, std::function<std::string()> address,
                                         int timeoutMs, int viewWithinMs)
    : SessionServiceTransport(bus, kService, "KDE Connect", timeoutMs),
      daemon_(std::make_unique<OrgKdeKdeconnectDaemonInterface>(kService, kDaemonPath, bus)),
      address_(std::move(address)),
      viewWithinMs_(viewWithinMs) {
  daemon_->setTimeout(timeoutMs);
  wait_.setSingleShot(true);
  connect(&wait_, &QTimer::timeout, this, &KdeConnectTransport::waited);
  // Without this registration QtDBus could not turn the reply into a QMap, and a listing would end
  // as an error.
  qDBusRegisterMetaType<QMap<QString, QString>>();  // deviceNames' a{ss}
  using Daemon = OrgKdeKdeconnectDaemonInterface;
  connect(daemon_.get(), &Daemon::deviceAdded, this, &KdeConnectTransport::refresh);
  connect(daemon_.get(), &Daemon::deviceRemoved, this, &KdeConnectTransport::refresh);
  connect(daemon_.get(), &Daemon::deviceVisibilityChanged, this, &KdeConnectTransport::refresh);
  connect(daemon_.get(), &Daemon::deviceListChanged, this, &KdeConnectTransport::refresh);
  connect(daemon_.get(), &Daemon::pairingRequestsChanged, this, &KdeConnectTransport::refresh);
  // A device's share plugin can be turned on or off while it is listed (any device's path).
  bus_.connect(kService, QString(), OrgKdeKdeconnectDeviceInterface::staticInterfaceName(),
               "pluginsChanged", this, SLOT(refresh()));
  askWhetherPresent();
}

// Defined here because the header only declares the daemon's interface class, and the unique_ptr
// needs the complete type to delete it.
KdeConnectTransport::~KdeConnectTransport() = default;

void KdeConnectTransport::refresh() {
  if (!present()) return;
  if (!jobs_) {
    jobs_ = std::make_unique<KdeJobViews>(bus_, address_());
    connect(jobs_.get(), &KdeJobViews::heard, this, &KdeConnectTransport::heard);
    // A new server has no view of the old one's jobs: the followed send is only handed over.
    connect(jobs_.get(), &KdeJobViews::serverGone, this, [this] {
      // What became of the files can no longer be learned, so the send ends as a success that was
      // not followed. wait_ may still be running; waited() then finds followed_ empty and does
      // nothing.
      if (followed_ && done_) finish(Status(), {}, false);
      followed_.reset();
    });
  }
  // Several signals can each start a listing before the first is answered. If generation 2 starts
  // while 1 is pending, the answers of 1 no longer touch names_.
  const unsigned generation = ++generation_;
  // Only the reachable and paired ones, with their names.
  whenAnswered(daemon_->deviceNames(true, true), this,
               [this, generation](const QDBusPendingReply<QMap<QString, QString>>& reply) {
                 if (generation != generation_) return;
                 listed();
                 // After an error names_ keeps the devices of the last listing that was answered.
                 if (reply.isError()) return;
                 // The list empties first and then grows by one device with each hasPlugin answer,
                 // so changed() is emitted several times for one listing.
                 names_.clear();
                 emit changed();
                 const auto devices = reply.value();
                 for (auto it = devices.begin(); it != devices.end(); ++it)
                   listIfItTakesFiles(generation, it.key(), it.value());
               });
}

void KdeConnectTransport::listIfItTakesFiles(unsigned generation, const QString& id,
                                             const QString& name) {
  OrgKdeKdeconnectDeviceInterface device(kService, devicePath(id), bus_);
  device.setTimeout(timeoutMs_);
  whenAnswered(device.hasPlugin("kdeconnect_share"), this,
               [this, generation, id, name](const QDBusPendingReply<bool>& shares) {
                 // A device that fails to answer is left out, just like one without the plugin.
                 if (generation != generation_ || shares.isError() || !shares.value()) return;
                 names_[id.toStdString()] = (name.isEmpty() ? id : name).toStdString();
                 emit changed();
               });
}

void KdeConnectTransport::send(const NearbyDevice& device, const std::vector<std::string>& paths,
                               Handlers handlers) {
  // The number is checked again when the daemon answers, so that a late answer cannot act on a
  // send that is no longer the current one.
  const unsigned send = beginSend(std::move(handlers.done));
  // What is left of an earlier send goes first: its view's calls or its timer would otherwise be
  // taken for this one's.
  followed_.reset();
  wait_.stop();
  QStringList urls;
  for (const auto& path : paths)
    urls << QString::fromStdString(fileUrlFromPath(path));  // shareUrls asks for URLs
  if (handlers.progress) handlers.progress({0, static_cast<int>(paths.size()), 0});
  OrgKdeKdeconnectDeviceShareInterface share(
      kService, devicePath(QString::fromStdString(device.id)) + "/share", bus_);
  share.setTimeout(timeoutMs_);
  whenAnswered(share.shareUrls(urls), this,
               [this, send, paths,
                progress = std::move(handlers.progress)](const QDBusPendingReply<>& reply) {
                 if (!sending(send)) return;
                 if (reply.isError()) {
                   finish(dbusFailure(reply.reply()));
                   return;
                 }
                 // Nobody would report the end of the transfer, so the daemon's acceptance is the
                 // last thing that can be known.
                 if (!jobs_ || !jobs_->hearing()) {
                   finish(Status(), {}, false);  // handed over
                   return;
                 }
                 Followed followed{paths, {}, progress, {}, 0};
                 // heard() compares these with the job's description, which carries bare names:
                 // "/tmp/a/shot.png" is looked for as "shot.png".
                 for (const auto& path : paths)
                   followed.names.push_back(std::filesystem::path(path).filename().string());
                 followed_ = std::move(followed);
                 // First limit: the view must appear within this time. Once it has, each update
                 // restarts the timer with timeoutMs_ instead.
                 wait_.start(viewWithinMs_);
               });
}

void KdeConnectTransport::cancel() {
  SessionServiceTransport::cancel();
  followed_.reset();
  wait_.stop();
}

void KdeConnectTransport::heard(const JobViewCall& call) {
  if (!followed_ || !done_) return;
  Followed& f = *followed_;
  if (f.view.empty()) {
    // The job that names one of these files: the first call of a view tells all it knows.
    const bool ours =
        std::any_of(call.described.begin(), call.described.end(), [&f](const std::string& value) {
          return std::find(f.names.begin(), f.names.end(), value) != f.names.end();
        });
    // An end describes no file, so a view can be adopted only from an update. Jobs that name none
    // of these files are passed over, and the wait goes on.
    if (call.ended || !ours) return;
    f.view = call.view;
  }
  if (call.view != f.view) return;
  if (call.ended) {
    wait_.stop();
    // f refers into followed_ and must not be used after this. Clearing comes before finish(), so
    // nothing of this send is left when its outcome is told.
    followed_.reset();
    // What kdeconnectd wrote before a failure may not have reached the device: nothing of a
    // failed transfer counts as sent.
    if (call.errorCode == 0) {
      finish(Status(), {}, true);
    } else {
      // Killed: its person cancelled it in the desktop's view of it.
      finish(call.errorCode == kKilled ? Status(Reason::cancelled)
                                       : Status(Reason::failed).withMessage(call.errorMessage));
    }
    return;
  }
  wait_.start(timeoutMs_);  // it moves
  const int files = static_cast<int>(f.paths.size());
  // The job counts from 1, current from 0: processedFiles 2 of 3 files gives 1. A missing or zero
  // count keeps the last value, and a count beyond the files stops at the last one.
  if (call.file && *call.file > 0)
    f.current = std::min<int>(static_cast<int>(*call.file) - 1, files - 1);
  if (f.progress && call.bytes && call.totalBytes && *call.totalBytes > 0) {
    // The bytes are those of the whole job, so the share of the current file is estimated as if
    // all files were equally large. With 3 files, current 1 and half the bytes done, 0.5 * 3 - 1
    // gives 0.5. With unequal sizes the result can leave the range, as 0.2 * 3 - 1 = -0.4 does,
    // hence the clamp.
    const double done = static_cast<double>(*call.bytes) / static_cast<double>(*call.totalBytes);
    const double fraction = std::clamp(done * files - f.current, 0.0, 1.0);
    f.progress({f.current, files, fraction});
  }
}

void KdeConnectTransport::waited() {
  if (!followed_ || !done_) return;
  // Read before the reset, which would lose the view's name.
  const bool seen = !followed_->view.empty();
  followed_.reset();
  // No view: the transfer was too short to be shown, or nothing shows kdeconnectd's jobs.
  if (!seen) {
    finish(Status(), {}, false);
  } else {
    finish(Status(Reason::stalled));
  }
}

std::string KdeConnectTransport::failureText(const Status& status,
                                             const std::string& device) const {
  if (status.reason() == Reason::stalled)
    return fillText(translated("{device} stopped taking the screenshots"), {{"device", device}});
  return SessionServiceTransport::failureText(status, device);
}

}  // namespace tavrin
