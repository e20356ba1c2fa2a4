/*
 * Words the notice shown after a send, for a full and for a partial one. `delivered` chooses
 * between saying the device has the files and saying only that a service was handed them for it.
 */
#include "nearby/sent_notice.h"

#include "core/text_template.h"
#include "platform/linux/translation.h"

namespace tavrin {

std::string sentNotice(size_t files, const std::string& device, const std::string& transport,
                       bool delivered) {
  const std::string count = std::to_string(files);
  if (delivered) {
    // `files` picks the singular or plural template and also fills {count}: in English, 1 gives
    // "Sent 1 screenshot to" and 2 gives "Sent 2 screenshots to".
    return fillText(translatedPlural("Sent {count} screenshot to {device}",
                                     "Sent {count} screenshots to {device}", files),
                    {{"count", count}, {"device", device}});
  }
  return fillText(translatedPlural("Handed {count} screenshot to {service} for {device}",
                                   "Handed {count} screenshots to {service} for {device}", files),
                  {{"count", count}, {"service", transport}, {"device", device}});
}

std::string partlySentNotice(size_t files, size_t offered, const std::string& device,
                             const std::string& transport, bool delivered) {
  const std::string count = std::to_string(files);
  const std::string all = std::to_string(offered);
  if (delivered) {
    // The plural follows `offered`, the number the noun stands beside: 1 of 3 reads "Sent 1 of 3
    // screenshots", although only one was sent.
    return fillText(translatedPlural("Sent {count} of {offered} screenshot to {device}",
                                     "Sent {count} of {offered} screenshots to {device}", offered),
                    {{"count", count}, {"offered", all}, {"device", device}});
  }
  return fillText(translatedPlural(
                      "Handed {count} of {offered} screenshot to {service} for {device}",
                      "Handed {count} of {offered} screenshots to {service} for {device}", offered),
                  {{"count", count}, {"offered", all}, {"service", transport}, {"device", device}});
}

}  // namespace tavrin
