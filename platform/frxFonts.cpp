/*
 * Adds the Tahoma files found in the Wine font folder to Qt's application fonts, once per process;
 * a static flag makes later calls return at once.
 */
#include "platform/frxFonts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>

void frxRegisterApplicationFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QStringList folders = {QStringLiteral("/usr/share/wine/fonts")};
    for (const QString &folder : folders) {
        QDir dir(folder);
        if (!dir.exists())
            continue;
        const QStringList files = dir.entryList({QStringLiteral("tahoma*.ttf")}, QDir::Files);
        for (const QString &f : files)
            QFontDatabase::addApplicationFont(dir.filePath(f));
    }
}
