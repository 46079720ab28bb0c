/*
 * Turns settings names into INI file paths and wraps one loaded TfrxIniFile with typed reads and
 * all-or-nothing writes. frxOpenSettings builds the path with frxSettingsFileName, which places
 * names under frxSettingsRoot after cleaning every key part; the store reads that file once, in
 * its constructor. Every write edits a copy, saves it, and only then replaces the in-memory copy,
 * so reads keep answering the last saved state when a save fails.
 */
#include "platform/frxSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace {
// Guards gRoot between frxSettingsRoot and frxSetSettingsRoot; an empty gRoot means no override is
// set.
QMutex gRootLock;
QString gRoot;

// Swaps each path separator, colon, control character and wildcard or redirection character for
// one '_', so a key part stays a single file-name component: "a/b:c" becomes "a_b_c".
QString safePart(const QString &part)
{
    QString r;
    for (QChar c : part) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c == u'*' || c == u'?' ||
            c == u'"' || c == u'<' || c == u'>' || c == u'|')
            r += u'_';
        else
            r += c;
    }
    return r;
}
} // namespace

QString frxSettingsRoot()
{
    {
        QMutexLocker l(&gRootLock);
        if (!gRoot.isEmpty())
            return gRoot;
    }
    // Reached only without an override; when Qt reports no configuration folder, ~/.config is used
    // instead.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config");
    return dir;
}

void frxSetSettingsRoot(const QString &folder)
{
    QMutexLocker l(&gRootLock);
    gRoot = folder;
}

QString frxSettingsFileName(const QString &name)
{
    static const QString prefix = QStringLiteral("\\Software\\");
    if (!name.startsWith(prefix, Qt::CaseInsensitive))
        return name;
    // Splitting at '\' yields an empty first part from the leading '\', which is dropped like "."
    // and "..": "\Software\..\App\" gives Software, App and <root>/Software/App.ini.
    QStringList parts;
    for (const QString &p : name.split(u'\\')) {
        const QString t = p.trimmed();
        if (t.isEmpty() || t == QLatin1String(".") || t == QLatin1String(".."))
            continue;
        parts << safePart(t);
    }
    // parts[0] is "Software"; at least one more part names the file.
    if (parts.size() < 2)
        parts << QStringLiteral("Default");
    // A name of just "\Software\" keeps only "Software", so it maps to
    // <root>/Software/Default.ini.
    return frxSettingsRoot() + u'/' + parts.join(u'/') + QStringLiteral(".ini");
}

std::unique_ptr<TfrxSettingsStore> frxOpenSettings(const QString &name)
{
    return std::make_unique<TfrxSettingsStore>(frxSettingsFileName(name));
}

TfrxSettingsStore::TfrxSettingsStore(const QString &fileName) : FFileName(fileName)
{
    // The file is read only here; every later read answers from this in-memory copy.
    FIni.Load(fileName);
}

QString TfrxSettingsStore::ReadString(const QString &section, const QString &key, const QString &def) const
{
    return FIni.ReadString(section, key, def);
}

int TfrxSettingsStore::ReadInteger(const QString &section, const QString &key, int def) const
{
    QString v;
    if (!FIni.Find(section, key, &v))
        return def;
    bool ok = false;
    // A missing key, or a value that is not a whole number after trimming, answers def: " 12 "
    // reads 12, while "12px" reads def.
    const int r = v.trimmed().toInt(&ok);
    return ok ? r : def;
}

bool TfrxSettingsStore::ReadBool(const QString &section, const QString &key, bool def) const
{
    // Any non-zero integer reads as true; a value that is not a number falls back to def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TfrxSettingsStore::SectionExists(const QString &section) const
{
    return FIni.SectionExists(section);
}

bool TfrxSettingsStore::ValueExists(const QString &section, const QString &key) const
{
    return FIni.Find(section, key, nullptr);
}

bool TfrxSettingsStore::WriteString(const QString &section, const QString &key, const QString &value)
{
    return WriteStrings(section, {{key, value}});
}

bool TfrxSettingsStore::WriteStrings(const QString &section, const QList<QPair<QString, QString>> &values)
{
    // Edits go to a copy, so a failed key write, folder creation or save leaves FIni exactly as it
    // was.
    TfrxIniFile next = FIni;
    for (const auto &[key, value] : values)
        if (!next.WriteString(section, key, value))
            return false;
    const QFileInfo fi(FFileName);
    if (!fi.absoluteDir().exists() && !QDir().mkpath(fi.absolutePath()))
        return false;
    if (next.Save(FFileName) != TfrxIniStatus::Ok)
        return false;
    // Only a successful save replaces the in-memory copy.
    FIni = next;
    return true;
}

bool TfrxSettingsStore::WriteInteger(const QString &section, const QString &key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool TfrxSettingsStore::WriteBool(const QString &section, const QString &key, bool value)
{
    return WriteInteger(section, key, value ? 1 : 0);
}
