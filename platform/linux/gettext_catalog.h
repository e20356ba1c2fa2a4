// Other programs' translations, from the system's gettext catalogues.
#pragma once

#include <functional>
#include <string>

namespace tavrin {

// A message of `domain` in the user's language, as that program would show it; the message
// itself when there is no translation.
using Translator = std::function<std::string(const char* domain, const char* message)>;

// Sets the messages' locale from the environment, once for the process: the language asked
// for is spoken also where its locale is not installed (gettext reads LANGUAGE only under a
// locale other than C, and a locale that is missing is C), unless C itself is asked for by
// LC_ALL or LC_MESSAGES, as scripts do.
void settleMessagesLocale();

// Through gettext, in the locale the process environment names (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), always as UTF-8.
std::string systemTranslation(const char* domain, const char* message);

}  // namespace tavrin
