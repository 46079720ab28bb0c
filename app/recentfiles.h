#pragma once

// The certificate data files a clerk used last (opened or saved), newest
// first, at most five. The list lives in the per-user settings store (an INI
// file in the user's configuration folder, see platform/frxSettings.h), so it
// outlasts the program; a store that cannot be written leaves the list as it
// is in memory and says nothing, since the list is only a convenience.

#include <QString>
#include <QStringList>

// The settings name of the program's own preferences.
extern const QString vodSettingsName; // "\Software\vodcert"

class TRecentFiles
{
public:
    static constexpr int MaxCount = 5;

    // Reads the list from the settings store.
    TRecentFiles();

    const QStringList &Files() const { return FFiles; }

    // Puts the file at the top (moving it there when listed already).
    void Add(const QString &fileName);
    // Takes the file off the list.
    void Remove(const QString &fileName);

private:
    void Store() const;

    QStringList FFiles;
};
