// Which named files a document may read.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/frxFiles.h"

// Each case pairs a name with whether frxIsPlainFile accepts it. The written file and a symlink to
// it are accepted. A link to itself, the folder, a missing name, device nodes, /proc and /sys
// entries and a null string are refused.
TEST(Files, OnlyOrdinaryRegularFilesArePlain)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.fr3"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const QString link = dir.filePath(QStringLiteral("link.fr3"));
    ASSERT_TRUE(QFile::link(file, link));
    const QString loop = dir.filePath(QStringLiteral("loop.fr3"));
    // Linking the path to itself makes a link that never reaches a file, so following it cannot
    // end at a regular file.
    ASSERT_TRUE(QFile::link(loop, loop));
    const struct { QString Name; bool Plain; } cases[] = {
        {file, true},
        {link, true},
        {loop, false},
        {dir.path(), false},
        {dir.filePath(QStringLiteral("missing.fr3")), false},
        {QStringLiteral("/dev/null"), false},
        {QStringLiteral("/dev/zero"), false},
        {QStringLiteral("/proc/self/mem"), false},
        {QStringLiteral("/proc/self/status"), false},
        {QStringLiteral("/proc/self/fd/0"), false},
        {QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"), false},
        {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(frxIsPlainFile(c.Name), c.Plain) << c.Name.toStdString();
}
