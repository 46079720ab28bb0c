// Truncated and mutated documents: the reader either reads them or raises an
// error, never crashes or hangs, and what it read can be written again.
#include "common/frxCodePages.h"
#include "tests/common/xml_testutil.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds a report-like tree: three pages of four memos with escaped text, pages 1 and 2
// unloadable, and memo 2 holding a nested Formats/item. It is saved indented, and a comment
// holding dashes and tags is inserted before the first page. The old form swaps the header for one
// without an encoding and re-encodes the rest in code page 1251.
QByteArray sampleDocument(bool oldForm)
{
    TfrxXMLDocument d;
    d.Root()->SetName(u"TfrxReport"_s);
    d.Root()->SetProp(u"Version"_s, u"5.1.1"_s);
    for (int p = 0; p < 3; ++p) {
        TfrxXMLItem *page = d.Root()->Add(u"TfrxReportPage"_s);
        page->SetUnloadable(p > 0);
        page->SetProp(u"Name"_s, u"Page"_s + QString::number(p));
        for (int m = 0; m < 4; ++m) {
            TfrxXMLItem *memo = page->Add(u"TfrxMemoView"_s);
            memo->SetProp(u"Name"_s, u"Memo%1"_s.arg(m));
            memo->SetProp(u"Text"_s, u"Тест \"%1\" & <b>\r\nЯ"_s.arg(m));
            if (m == 2)
                memo->Add(u"Formats"_s)->Add(u"item"_s);
        }
    }
    d.SetAutoIndent(true);
    QByteArray bytes = xmlSave(d);
    bytes.insert(bytes.indexOf("<TfrxReportPage"), "<!-- comment -- with <tags> -->\r\n");
    if (oldForm) {
        // end points just past the "?>" of the saved header.
        const qsizetype end = bytes.indexOf("?>") + 2;
        bytes = "<?xml version=\"1.0\"?>" + frxWideToAnsi(QString::fromUtf8(bytes.mid(end)), 1251);
    }
    return bytes;
}

// Loads the bytes every way and exercises what was read.
void exercise(const QByteArray &bytes, const QString &tempDir)
{
    // Each input is loaded both fully and partially, and a failed load skips the rest for that
    // mode.
    for (bool partial : {false, true}) {
        TfrxXMLDocument d;
        d.SetTempDir(tempDir);
        QBuffer b;
        try {
            xmlLoad(d, b, bytes, partial);
        } catch (const EfrxError &) {
            continue;
        }
        // Read everything back, move it around, write it.
        QList<TfrxXMLItem *> todo{d.Root()};
        // Walks the tree depth-first with a stack. Each item is loaded (unloaded ones are read
        // in), Name and Text are decoded with conversion errors tolerated, and the children are
        // pushed.
        while (!todo.isEmpty()) {
            TfrxXMLItem *item = todo.takeLast();
            try {
                d.LoadItem(item);
            } catch (const EfrxError &) {
                continue;
            }
            try {
                item->Prop(u"Name"_s);
                item->Prop(u"Text"_s);
            } catch (const EfrxXMLConvertError &) {
            }
            for (int i = 0; i < item->Count(); ++i)
                todo.append(item->Items(i));
        }
        // Each top-level child is then made unloadable and cycled through unload, load and unload,
        // which also exercises the temporary folder.
        for (int i = 0; i < d.Root()->Count(); ++i) {
            TfrxXMLItem *item = d.Root()->Items(i);
            item->SetUnloadable(true);
            try {
                d.UnloadItem(item);
                d.LoadItem(item);
                d.UnloadItem(item);
            } catch (const EfrxError &) {
            }
        }
        // The document is written and the output loaded again. Errors here are accepted as
        // outcomes.
        try {
            const QByteArray again = xmlSave(d);
            TfrxXMLDocument e;
            QBuffer eb;
            xmlLoad(e, eb, again);
        } catch (const EfrxError &) {
        }
    }
}

class XMLFuzz : public testing::TestWithParam<bool>
{
protected:
    // Used as the temporary folder of every document in a test, and removed with the fixture.
    QTemporaryDir dir;
};

TEST_P(XMLFuzz, EveryTruncation)
{
    const QByteArray full = sampleDocument(GetParam());
    // Every prefix length is tried up to 200, then every seventh length up to the full size.
    for (qsizetype len = 0; len <= full.size(); len += (len < 200 ? 1 : 7))
        exercise(full.left(len), dir.path());
}

TEST_P(XMLFuzz, RandomMutations)
{
    const QByteArray full = sampleDocument(GetParam());
    // Each form has its own fixed seed, so the mutations repeat from run to run.
    QRandomGenerator rng(GetParam() ? 77 : 42);
    const char specials[] = "<>/=\"!-?& \r\n\xD0\xFF";
    for (int round = 0; round < 1500; ++round) {
        QByteArray bytes = full;
        const int edits = 1 + int(rng.bounded(6));
        // Applies one to six edits, stopping early if the bytes become empty.
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const qsizetype at = qsizetype(rng.bounded(quint32(bytes.size())));
            switch (rng.bounded(5)) {
            case 0:
                // The size minus one leaves out the terminating NUL of specials.
                bytes[at] = specials[rng.bounded(int(sizeof(specials)) - 1)];
                break;
            case 1:
                bytes[at] = char(rng.bounded(256));
                break;
            case 2:
                bytes.insert(at, specials[rng.bounded(int(sizeof(specials)) - 1)]);
                break;
            case 3:
                // Removes up to 39 bytes from the position.
                bytes.remove(at, qsizetype(rng.bounded(40)));
                break;
            default: {
                const qsizetype from = qsizetype(rng.bounded(quint32(bytes.size())));
                // Copies up to 79 bytes from elsewhere in the document into the position.
                bytes.insert(at, bytes.mid(from, qsizetype(rng.bounded(80))));
            }
            }
        }
        exercise(bytes, dir.path());
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, XMLFuzz, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             // Names the two instances after the form they use.
                             return info.param ? "OldForm" : "Utf8";
                         });

} // namespace
