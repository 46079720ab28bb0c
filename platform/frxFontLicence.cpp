#include "platform/frxFontLicence.h"

bool frxFontForbidsEmbedding(const QByteArray &Os2)
{
    // fsType: a big-endian 16-bit field at offset 8.
    if (Os2.size() < 10)
        return false;
    const unsigned fsType = (unsigned(quint8(Os2[8])) << 8) | quint8(Os2[9]);
    return (fsType & 0x000F) == 0x0002 || (fsType & 0x0200);
}
