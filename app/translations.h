#pragma once

// The toolkit's own texts (file dialogs, the buttons of message boxes, the
// context menus of text fields) in the language of the program. The
// program's texts are Russian; where the system language is Russian the
// toolkit's are made Russian too, from the catalogues of Debian's
// qt6-translations-l10n.

#include <QLocale>

class QObject;
class QTranslator;

// The toolkit's catalogue for `locale`, loaded and ready to install
// (owned by `parent`); nullptr when the language is not Russian or the
// catalogue is not installed.
QTranslator *vodQtTranslator(const QLocale &locale, QObject *parent);
