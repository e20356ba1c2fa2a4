// Choosing the batch range from the menu.
#include "app/app_delegate.h"

namespace tavrin {
namespace {

std::string capitalized(std::string word) {
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z')
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

}  // namespace

void AppDelegate::menuSetMinutes(const MenuItem& item) {
  const std::string n = std::to_string(item.tag);
  state_.writeText(kMinutesFile, n);  // a failed write keeps the former range
  showAlert("Batch range set to the last " + n + " minutes",
            capitalized(platform_.words.clicking) +
                " the icon now sends unsent screenshots from the last " + n +
                " minutes. To change again, right-click " + platform_.words.theIcon +
                " and pick Batch time range.");
}

}  // namespace tavrin
