// Desktop notifications (org.freedesktop.Notifications): a word that nobody has to answer.
// Nothing waits for the reply, and without a notification service nothing else changes.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <string>

namespace tavrin {

// Tells `sentence` under Tavrin's name, with the picture of the status icon (the mode in
// force): a banner's bold first line is short, and would cut a sentence off.
void notifyDesktop(QDBusConnection bus, const std::string& sentence);

// The body that tells `sentence` as plain text, to a server that reads markup in the body or
// to one that does not.
QString notificationBody(const std::string& sentence, bool markup);

}  // namespace tavrin
