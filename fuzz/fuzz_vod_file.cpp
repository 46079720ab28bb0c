// The certificate data file (.vod, an INI file).
#include <QFile>
#include <QTemporaryDir>

#include "app/vodfile.h"
#include "fuzz/frxFuzz.h"

FRX_FUZZ_TARGET(vod_file)
{
    // The reader takes a file name: the input goes into a private file.
    static QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("input.vod"));
    {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        f.write(reinterpret_cast<const char *>(Data), qint64(Size));
    }
    const TVodContents c = vodRead(name);
    // Writing back what was read must work on the same file.
    vodWrite(name, c.Texts, c.Date.isValid() ? c.Date : QDate(2000, 1, 1));
    vodRead(name);
}
