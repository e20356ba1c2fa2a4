// The program's own texts in the user's language, from its gettext catalogues (domain
// "tavrin"). The texts are marked for xgettext by these two functions.
#pragma once

#include <string>

namespace tavrin {

inline constexpr const char* kTextDomain = "tavrin";

// Where the catalogues are looked for: `folder`/LANGUAGE/LC_MESSAGES/tavrin.mo. In the
// language the environment names (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), always as UTF-8.
void useCatalogues(const std::string& folder);

// The catalogue folder for the program at `programPath` (`tavrin`): "locale" beside it in the
// build tree, else the installed PREFIX/share/locale beside its PREFIX/bin.
std::string catalogueFolderFor(const std::string& programPath);

// The message in the user's language; the message itself when there is no translation.
std::string translated(const char* message);
// The same for a text that depends on a count.
std::string translatedPlural(const char* singular, const char* plural, unsigned long count);

}  // namespace tavrin
