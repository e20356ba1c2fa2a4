#include "app/app_delegate.h"

namespace tavrin {

AppDelegate::AppDelegate(Platform& platform)
    : platform_(platform), state_(platform.system, platform.clock), scan_(state_) {}

std::shared_ptr<AppDelegate> AppDelegate::create(Platform& platform) {
  return std::shared_ptr<AppDelegate>(new AppDelegate(platform));
}

MenuItem AppDelegate::commandItem(const std::string& title, const std::string& actionName,
                                  void (AppDelegate::*command)()) {
  MenuItem item;
  item.title = title;
  item.actionName = actionName;
  item.action = [weak = weak_from_this(), command](const MenuItem&) {
    if (auto self = weak.lock()) ((*self).*command)();
  };
  return item;
}

}  // namespace tavrin
