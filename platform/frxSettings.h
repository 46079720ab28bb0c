#pragma once

// The per-user settings store of the report engine (preview and dialog
// preferences), with the section / key / value model of an INI file.
//
// frxOpenSettings(name) decides where the values live:
// - a name starting with "\Software\" is a key of the per-user store: it
//   maps to an INI file under the user's configuration folder, one folder
//   per key part ("\Software\Velmora" -> <config>/Software/Velmora.ini).
//   Key parts that are empty, "." or ".." are left out, and characters that
//   cannot be part of a file name are replaced by "_", so a key never
//   reaches outside that folder;
// - any other name is the INI file of that name.
//
// Every write goes to the file at once, atomically (see frxIniFile.h); a
// failed write leaves the previous file as it was and answers false.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

#include "platform/frxIniFile.h"

class TfrxSettingsStore
{
public:
    explicit TfrxSettingsStore(const QString &fileName);

    const QString &FileName() const { return FFileName; }

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;

    bool WriteString(const QString &section, const QString &key, const QString &value);
    bool WriteInteger(const QString &section, const QString &key, int value);
    bool WriteBool(const QString &section, const QString &key, bool value);
    // Several keys of one section in one write of the file: all or none.
    bool WriteStrings(const QString &section, const QList<QPair<QString, QString>> &values);

private:
    QString FFileName;
    TfrxIniFile FIni;
};

// The folder of the per-user store (the user's configuration folder unless
// changed with frxSetSettingsRoot, which tests use).
QString frxSettingsRoot();
void frxSetSettingsRoot(const QString &folder);

// The file that holds the values of a settings name (see above).
QString frxSettingsFileName(const QString &name);

std::unique_ptr<TfrxSettingsStore> frxOpenSettings(const QString &name);
