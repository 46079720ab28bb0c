// Every input kept in a fuzz target's corpus (fuzz/corpus/<target>/: the
// seeds and every input that once crashed, hung or blew up) runs through the
// target again, so that a fault found once stays mended. The targets are
// compiled here by the ordinary compiler; no fuzzer is needed.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>

#include "fuzz/frxFuzz.h"

namespace {

std::vector<TfrxFuzzTargetInfo> targets()
{
    const QList<TfrxFuzzTargetInfo> &all = frxFuzzTargets();
    return std::vector<TfrxFuzzTargetInfo>(all.begin(), all.end());
}

class FuzzCorpus : public ::testing::TestWithParam<TfrxFuzzTargetInfo>
{
};

} // namespace

TEST_P(FuzzCorpus, EveryKeptInputRunsCleanly)
{
    frxFuzzInit();
    const TfrxFuzzTargetInfo &t = GetParam();
    const QDir dir(QStringLiteral(FRX_SOURCE_DIR "/fuzz/corpus/") + t.Name);
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << "no corpus for " << t.Name.toStdString();
    for (const QFileInfo &fi : files) {
        QFile f(fi.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << fi.filePath().toStdString();
        const QByteArray bytes = f.readAll();
        // Named first, so that a crash in the input leaves its name in the log.
        std::fprintf(stderr, "%s\n", qPrintable(fi.fileName()));
        std::fflush(stderr);
        t.Function(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(targets()),
                         [](const ::testing::TestParamInfo<TfrxFuzzTargetInfo> &info) {
                             return info.param.Name.toStdString();
                         });

// Test names and failures show the target's name.
void PrintTo(const TfrxFuzzTargetInfo &t, std::ostream *os)
{
    *os << t.Name.toStdString();
}
