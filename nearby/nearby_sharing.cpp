#include "nearby/nearby_sharing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <unordered_set>

#include "core/text_template.h"
#include "core/unicode_text.h"
#include "nearby/held_files.h"
#include "nearby/sent_notice.h"
#include "nearby/window/device_window.h"
#include "platform/linux/translation.h"
#include "platform/qt/desktop_notice.h"
#include "platform/qt/modal_gate.h"

namespace tavrin {
namespace {

bool readableRegularFile(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

class NearbySharingService : public SharingService,
                             public std::enable_shared_from_this<NearbySharingService> {
 public:
  NearbySharingService(std::vector<Transport*> transports, QDBusConnection notifications,
                       std::string heldFolder)
      : transports_(std::move(transports)),
        notifications_(std::move(notifications)),
        heldFolder_(std::move(heldFolder)) {}
  ~NearbySharingService() override {
    if (window_) window_->deleteLater();
  }

  bool canSend(const std::vector<std::string>& paths) override {
    if (paths.empty()) return false;
    for (const auto& path : paths) {
      if (!readableRegularFile(path)) return false;
    }
    // A transport that finds its devices only while the window looks, or whose services have
    // not answered yet, may have none yet.
    return !allDevices().empty() || looksWhileOpen() ||
           std::any_of(transports_.begin(), transports_.end(),
                       [](const Transport* t) { return t->settling(); });
  }

  void setDelegate(std::weak_ptr<SharingServiceDelegate> delegate) override {
    delegate_ = std::move(delegate);
  }

  void raiseWindow() {
    if (!window_ || !window_->isVisible()) return;
    window_->raise();
    window_->activateWindow();
  }

  void send(const std::vector<std::string>& paths) override {
    paths_ = paths;
    sent_ = paths;
    identities_.clear();
    for (const auto& path : paths) identities_.push_back(FileIdentity::of(path));
    std::weak_ptr<NearbySharingService> weak = weak_from_this();
    window_ = new DeviceWindow(
        paths_,
        [weak](const NearbyDevice& device) {
          if (auto self = weak.lock()) self->sendTo(device);
        },
        [weak] {
          if (auto self = weak.lock()) self->cancelled();
        });
    window_->setDevices(allDevices());
    for (Transport* transport : transports_) {
      if (transport->findsDevicesOnlyWhileLooking()) transport->startLooking();
    }
    // Said in the window when no device is listed after a while: what each service that runs
    // needs.
    QTimer::singleShot(kNoAnswerHintMs, window_, [weak] {
      if (auto self = weak.lock(); self && self->window_)
        self->window_->setHintWhenEmpty(QString::fromStdString(self->noDeviceHint()));
    });
    for (Transport* transport : transports_) {
      if (!transport->addsDevicesByAddress()) continue;
      window_->offerAddByAddress([transport](const std::string& address, auto done) {
        transport->addDeviceAt(address, [transport, done](const Status& status) {
          done(status.ok() ? std::nullopt
                           : std::optional<std::string>(transport->failureText(status, {})));
        });
      });
      break;  // one transport is found by address: LocalSend
    }
    for (Transport* transport : transports_) {
      const std::string code = transport->codeToScan();
      if (code.empty()) continue;
      window_->offerCodeToScan(code);
      break;  // one transport is found by a code: Quick Share
    }
    for (Transport* transport : transports_) {
      QObject::connect(transport, &Transport::changed, window_, [weak] {
        if (auto self = weak.lock(); self && self->window_)
          self->window_->setDevices(self->allDevices());
      });
      // The device that scanned the code asked for these files: no other choice is needed.
      QObject::connect(transport, &Transport::askedBy, window_, [weak](const NearbyDevice& device) {
        if (auto self = weak.lock(); self && self->window_ && !self->sending_)
          self->window_->choose(device);
      });
    }
    // Above the other windows but without taking the keyboard from what the user is typing
    // in (in single mode it pops up on its own).
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->setWindowFlag(Qt::WindowStaysOnTopHint);
    window_->show();
    window_->raise();
  }

 private:
  static constexpr int kNoAnswerHintMs = 4000;
  static constexpr int kKeepHeldMs = 10 * 60 * 1000;

  std::string noDeviceHint() const {
    std::string hint = translated("No device answers yet.");
    std::vector<const Transport*> running;
    for (const Transport* t : transports_) {
      if (t->present()) running.push_back(t);
    }
    // One service's advice goes on in the same paragraph; several get one each.
    const char* gap = running.size() == 1 ? " " : "\n";
    for (const Transport* t : running) hint += gap + t->noDeviceAdvice();
    return hint;
  }

  bool looksWhileOpen() const {
    return std::any_of(transports_.begin(), transports_.end(), [](const Transport* t) {
      return t->present() && t->findsDevicesOnlyWhileLooking();
    });
  }

  // Of the transports that run: one still settling when the window opened may have turned
  // out absent.
  std::vector<NearbyDevice> allDevices() const {
    std::vector<NearbyDevice> all;
    for (const Transport* t : transports_) {
      if (!t->present()) continue;
      for (auto& d : t->devices()) all.push_back(d);
    }
    return all;
  }

  Transport* transportOf(const NearbyDevice& device) const {
    for (Transport* t : transports_) {
      if (!t->present()) continue;
      for (const auto& d : t->devices()) {
        if (d.id == device.id && d.transport == device.transport) return t;
      }
    }
    return nullptr;
  }

  void sendTo(const NearbyDevice& device) {
    // The window may have been open for minutes: only the files the user was shown go out,
    // and those very files, whatever takes their names later.
    size_t changed = 0;
    auto held = HeldFiles::hold(heldFolder_, paths_, identities_, &changed);
    if (!held) {
      const std::string name = paths_[changed].substr(paths_[changed].find_last_of('/') + 1);
      verdict(ShareFailure{Status(Reason::changed, {}, name),
                           fillText(translated("{file} changed or went away after it was "
                                               "offered, so nothing was sent."),
                                    {{"file", name}})});
      return;
    }
    held_ = std::make_shared<HeldFiles>(std::move(*held));
    sending_ = transportOf(device);
    if (!sending_) {
      verdict(ShareFailure{Status(Reason::gone),
                           fillText(translated("{device} is no longer available."),
                                    {{"device", shownName(device.name)}})});
      return;
    }
    std::weak_ptr<NearbySharingService> weak = weak_from_this();
    const bool delivers = sending_->reportsDelivery();
    Transport::Handlers handlers;
    handlers.progress = [weak](const TransferProgress& p) {
      if (auto self = weak.lock(); self && self->window_) self->window_->showProgress(p);
    };
    handlers.askPin = [weak](const PinQuestion& question, auto answer) {
      if (auto self = weak.lock(); self && self->window_) {
        self->window_->askForPin(question, std::move(answer));
      } else {
        answer(std::nullopt);
      }
    };
    // Every name a transport reports shows as itself, inside Tavrin's words.
    handlers.done = [weak, name = shownName(device.name), service = device.transport, delivers,
                     transport = sending_](const SendOutcome& outcome) {
      auto self = weak.lock();
      if (!self) return;
      self->sending_ = nullptr;
      const bool confirmed = outcome.confirmed.value_or(delivers);
      self->delivers_ = confirmed;
      const bool someArrived = outcome.delivered && !outcome.delivered->empty();
      if (!outcome.status.ok() && !someArrived) {
        self->verdict(ShareFailure{outcome.status, transport->failureText(outcome.status, name)});
        return;
      }
      // Files that arrived before a failure are sent; the others stay unsent, and the notice
      // says why.
      const size_t offered = self->sent_.size();
      if (outcome.delivered) {
        std::vector<std::string> delivered;
        for (const auto& path : *outcome.delivered)
          delivered.push_back(self->held_->original(path));
        self->keepOnly(delivered);
      }
      // (A banner shows the first line: there, that not all went.)
      const std::string notice =
          outcome.status.ok()
              ? sentNotice(self->sent_.size(), name, service, confirmed)
              : partlySentNotice(self->sent_.size(), offered, name, service, confirmed) + "\n" +
                    transport->failureText(outcome.status, name);
      notifyDesktop(self->notifications_, notice);
      self->verdict(std::nullopt);
    };
    delivers_ = delivers;
    sending_->send(device, held_->paths(), std::move(handlers));
  }

  // The files that went, when the device took only some: the others stay unsent.
  void keepOnly(const std::vector<std::string>& delivered) {
    const std::unordered_set<std::string> took(delivered.begin(), delivered.end());
    std::erase_if(sent_, [&](const std::string& path) { return !took.count(path); });
  }

  void cancelled() {
    if (sending_) sending_->cancel();
    sending_ = nullptr;
    verdict(ShareFailure{Status(Reason::cancelled), ""});
  }

  // Exactly one verdict per presentation, delivered on the event loop.
  void verdict(std::optional<ShareFailure> failure) {
    if (decided_) return;
    decided_ = true;
    if (held_) {
      // A daemon that reports no delivery may still read the files for a while.
      QTimer::singleShot(delivers_ ? 0 : kKeepHeldMs,
                         [held = std::move(held_)] { held->release(); });
    }
    for (Transport* transport : transports_) {
      if (transport->findsDevicesOnlyWhileLooking()) transport->stopLooking();
    }
    if (window_) {
      window_->hide();
      window_->deleteLater();
      window_ = nullptr;
    }
    auto self = shared_from_this();
    QTimer::singleShot(0, [self, failure] {
      ModalGate::shared().run([self, failure] {
        const auto delegate = self->delegate_.lock();
        if (!delegate) return;
        if (failure) {
          delegate->sharingServiceDidFailToShareItems(*self, self->paths_, *failure);
        } else {
          delegate->sharingServiceDidShareItems(*self, self->sent_);
        }
      });
    });
  }

  std::vector<Transport*> transports_;
  QDBusConnection notifications_;
  std::vector<std::optional<FileIdentity>> identities_;  // of paths_, when offered
  std::string heldFolder_;                               // where a send's files are held
  std::shared_ptr<HeldFiles> held_;                      // from Send to the verdict
  bool delivers_ = false;
  std::weak_ptr<SharingServiceDelegate> delegate_;
  std::vector<std::string> paths_;  // offered
  std::vector<std::string> sent_;   // of them, those the device took
  QPointer<DeviceWindow> window_;
  Transport* sending_ = nullptr;
  bool decided_ = false;
};

NearbySharingServices::NearbySharingServices(std::vector<std::unique_ptr<Transport>> transports,
                                             QDBusConnection notifications, std::string heldFolder)
    : transports_(std::move(transports)),
      notifications_(std::move(notifications)),
      heldFolder_(std::move(heldFolder)) {}

NearbySharingServices::~NearbySharingServices() = default;

std::shared_ptr<SharingService> NearbySharingServices::nearbySharing() {
  std::vector<Transport*> present;
  // One still settling is kept: its services may answer while the window is open.
  for (const auto& t : transports_) {
    if (t->present() || t->settling()) present.push_back(t.get());
  }
  if (present.empty()) return nullptr;
  auto service =
      std::make_shared<NearbySharingService>(std::move(present), notifications_, heldFolder_);
  lastService_ = service;
  return service;
}

void NearbySharingServices::raiseSendWindow() {
  if (const auto service = lastService_.lock()) service->raiseWindow();
}

}  // namespace tavrin
