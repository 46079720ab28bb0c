#pragma once

// Opening a link with the desktop's default handler (a web address in the
// browser, a mail address in the mail program). The opener is replaceable so
// that tests can see what would have been opened without starting anything.

#include <QUrl>

#include <functional>

using TfrxUrlOpener = std::function<bool(const QUrl &Url)>;

// Hands the address to the current opener (the desktop's, unless replaced);
// answers whether it was handed over.
bool frxOpenUrl(const QUrl &Url);
// Installs an opener (an empty one restores the desktop's); answers the
// previous one, so that it can be put back.
TfrxUrlOpener frxSetUrlOpener(TfrxUrlOpener Opener);
