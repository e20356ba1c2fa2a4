// Choosing the batch range from the menu.
#include "app/app_delegate.h"
#include "core/text_template.h"

namespace tavrin {

void AppDelegate::menuSetMinutes(const MenuItem& item) {
  const std::string n = std::to_string(item.value);
  state_.writeText(kMinutesFile, n);  // a failed write keeps the former range
  showAlert(fillText(platform_.texts.rangeSetTitle, {{"minutes", n}}),
            fillText(platform_.texts.rangeSetBody, {{"minutes", n}}));
}

}  // namespace tavrin
