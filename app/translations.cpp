#include "app/translations.h"

#include <QLibraryInfo>
#include <QTranslator>

QTranslator *vodQtTranslator(const QLocale &locale, QObject *parent)
{
    if (locale.language() != QLocale::Russian)
        return nullptr;
    auto *translator = new QTranslator(parent);
    // "qtbase" holds the dialogs and widgets; the catalogue's name carries
    // the language ("qtbase_ru.qm").
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    return translator;
}
