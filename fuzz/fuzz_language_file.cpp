// Language files of the string table (.frc, the table's XML form).
#include <QBuffer>

#include "common/frxErrors.h"
#include "common/frxRes.h"
#include "fuzz/frxFuzz.h"

FRX_FUZZ_TARGET(language_file)
{
    TfrxResources table;
    QBuffer b;
    b.setData(frxFuzzBytes(Data, Size));
    b.open(QIODevice::ReadOnly);
    try {
        table.LoadFromStream(b);
    } catch (const EfrxError &) {
        return; // malformed: refused, the table as it was
    }
    for (const QString &key : table.Keys())
        table.Get(key);
}
