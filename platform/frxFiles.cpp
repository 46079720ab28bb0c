/*
 * Decides whether a path names a regular file on an ordinary file system. stat follows links and
 * rejects every other kind of file, then statfs reports the file system type, which is compared
 * against a fixed set of magic numbers for file systems the kernel generates.
 */
#include "platform/frxFiles.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

// File systems whose files are made up by the kernel as they are read.
constexpr unsigned long kProcMagic = 0x9fa0;
constexpr unsigned long kSysfsMagic = 0x62656572;
constexpr unsigned long kDebugfsMagic = 0x64626720;
constexpr unsigned long kTracefsMagic = 0x74726163;
constexpr unsigned long kSecurityfsMagic = 0x73636673;
constexpr unsigned long kCgroupMagic = 0x27e0eb;
constexpr unsigned long kCgroup2Magic = 0x63677270;

} // namespace

bool frxIsPlainFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(fileName);
    struct stat st;
    // Any failing stat or statfs, a missing file included, gives false rather than an error.
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    struct statfs fs;
    if (::statfs(path.constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case kProcMagic:
    case kSysfsMagic:
    case kDebugfsMagic:
    case kTracefsMagic:
    case kSecurityfsMagic:
    case kCgroupMagic:
    case kCgroup2Magic:
        return false;
    default:
        return true;
    }
}
