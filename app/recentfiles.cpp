#include "app/recentfiles.h"

#include <QDir>
#include <QFileInfo>

#include "platform/frxSettings.h"

const QString vodSettingsName = QStringLiteral("\\Software\\vodcert");

namespace {

const QString section = QStringLiteral("RecentFiles");

QString key(int i)
{
    return QStringLiteral("File%1").arg(i + 1);
}

QString normalized(const QString &fileName)
{
    return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

} // namespace

TRecentFiles::TRecentFiles()
{
    const auto store = frxOpenSettings(vodSettingsName);
    for (int i = 0; i < MaxCount; ++i) {
        const QString file = store->ReadString(section, key(i), QString());
        if (!file.isEmpty() && !FFiles.contains(normalized(file)))
            FFiles << normalized(file);
    }
}

void TRecentFiles::Add(const QString &fileName)
{
    const QString file = normalized(fileName);
    FFiles.removeAll(file);
    FFiles.prepend(file);
    while (FFiles.size() > MaxCount)
        FFiles.removeLast();
    Store();
}

void TRecentFiles::Remove(const QString &fileName)
{
    if (FFiles.removeAll(normalized(fileName)) > 0)
        Store();
}

void TRecentFiles::Store() const
{
    // Written to a fresh copy of the store, so that a list changed by another
    // run of the program in the meantime is replaced, not merged.
    QList<QPair<QString, QString>> values;
    for (int i = 0; i < MaxCount; ++i)
        values.append({key(i), i < FFiles.size() ? FFiles[i] : QString()});
    frxOpenSettings(vodSettingsName)->WriteStrings(section, values);
}
