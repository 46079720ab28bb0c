// Lazy loading: unloadable elements, the backing stream, the temporary file
// and saving to a file.
#include "common/frxCodePages.h"
#include "tests/common/xml_testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class XMLLazy : public testing::Test
{
protected:
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }

    // preparedreport > previewpages > page (unloadable) > memo*, with one
    // nested unloadable element inside the last page.
    static void build(TfrxXMLDocument &d, int pages = 4)
    {
        // previewpages gets pages 0 to n − 1, each unloadable with three memos. The last page also
        // gets the unloadable inner, so page 3 has four children and Items(3) is inner. outline
        // follows previewpages at the root.
        d.Root()->SetName(u"preparedreport"_s);
        TfrxXMLItem *list = d.Root()->Add(u"previewpages"_s);
        for (int p = 0; p < pages; ++p) {
            TfrxXMLItem *page = list->Add(u"page"_s);
            page->SetUnloadable(true);
            page->SetText(u" "_s);  // attribute text as the reader gives it back
            page->SetProp(u"n"_s, QString::number(p));
            for (int m = 0; m < 3; ++m) {
                TfrxXMLItem *memo = page->Add(u"TfrxMemoView"_s);
                memo->SetText(u" "_s);
                memo->SetProp(u"u"_s, u"Страница %1, \"объект\" %2 <&>"_s.arg(p).arg(m));
            }
        }
        TfrxXMLItem *inner = list->Items(pages - 1)->Add(u"inner"_s);
        inner->SetUnloadable(true);
        TfrxXMLItem *deep = inner->Add(u"deep"_s);
        deep->SetText(u" "_s);
        deep->SetProp(u"v"_s, u"глубоко"_s);
        d.Root()->Add(u"outline"_s);
    }

    static QByteArray bytesOf(TfrxXMLDocument &d, bool indent = true)
    {
        d.SetAutoIndent(indent);
        return xmlSave(d);
    }

    // The whole tree as read without partial loading.
    static QString fullDump(const QByteArray &bytes)
    {
        TfrxXMLDocument e;
        QBuffer b;
        xmlLoad(e, b, bytes);
        return xmlDump(e.Root());
    }

    // Returns the i-th page under previewpages, the root's first child.
    static TfrxXMLItem *page(TfrxXMLDocument &d, int i) { return d.Root()->Items(0)->Items(i); }

    static qint64 fileSize(const QString &name) { return QFileInfo(name).size(); }
};

TEST_F(XMLLazy, PartialLoadingLeavesMarkedElementsOutUntilLoaded)
{
    TfrxXMLDocument d;
    build(d);
    const QByteArray bytes = bytesOf(d);
    // Read without partial loading, the tree has no ld marker in any attribute text.
    const QString expected = fullDump(bytes);
    EXPECT_FALSE(expected.contains(u"ld="_s));

    TfrxXMLDocument lazy;
    QBuffer b;
    // With partial loading, pages stay unloaded with no children and read from the loaded stream.
    // Their attributes can still be read, and the ld marker is not exposed as a property.
    xmlLoad(lazy, b, bytes, true);
    for (int i = 0; i < 4; ++i) {
        TfrxXMLItem *p = page(lazy, i);
        EXPECT_FALSE(p->Loaded());
        EXPECT_TRUE(p->Unloadable());
        EXPECT_EQ(p->Count(), 0);
        EXPECT_EQ(p->OffsetStream(), TfrxXMLStreamKind::Loaded);
        EXPECT_EQ(p->Prop(u"n"_s), QString::number(i));
        EXPECT_FALSE(p->PropExists(u"ld"_s));
    }
    for (int i = 0; i < 4; ++i)
        lazy.LoadItem(page(lazy, i));
    // Loading page 3 leaves its nested inner element unloaded; it needs its own LoadItem.
    TfrxXMLItem *inner = page(lazy, 3)->Items(3);
    EXPECT_FALSE(inner->Loaded());
    lazy.LoadItem(inner);
    EXPECT_EQ(xmlDump(lazy.Root()), expected);
    // Nothing changed, so no temporary file was created.
    EXPECT_TRUE(lazy.TempFileName().isEmpty());
}

TEST_F(XMLLazy, ReadingWithoutPartialLoadingDropsTheMarkerOnly)
{
    TfrxXMLDocument d;
    build(d);
    TfrxXMLDocument e;
    QBuffer b;
    xmlLoad(e, b, bytesOf(d, false), false);
    // Without partial loading, the marker is dropped from the text and the page is loaded with its
    // children and is not unloadable.
    EXPECT_TRUE(page(e, 0)->Loaded());
    EXPECT_FALSE(page(e, 0)->Unloadable());
    EXPECT_EQ(page(e, 0)->Text(), u" n=\"0\""_s);
    EXPECT_EQ(page(e, 0)->Count(), 3);
}

TEST_F(XMLLazy, UnchangedElementsAreNeverStoredAgain)
{
    TfrxXMLDocument d;
    build(d);
    d.SetTempDir(dir.path());
    TfrxXMLItem *p1 = page(d, 1);

    d.UnloadItem(p1);  // built in memory: stored in the temporary file
    const QString temp = d.TempFileName();
    ASSERT_FALSE(temp.isEmpty());
    // The file is named with the prefix "fr" and lies in the folder given by SetTempDir.
    EXPECT_TRUE(QFileInfo(temp).fileName().startsWith(u"fr"_s));
    EXPECT_EQ(QFileInfo(temp).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    const qint64 size = fileSize(temp);
    EXPECT_GT(size, 0);

    // Each load and unload of the unchanged page leaves the file size the same, so nothing is
    // appended again.
    for (int cycle = 0; cycle < 5; ++cycle) {
        d.LoadItem(p1);
        EXPECT_EQ(p1->Count(), 3);
        d.UnloadItem(p1);
        EXPECT_EQ(fileSize(temp), size) << cycle;
    }
    // Writing the document reads unloaded elements back without storing them.
    bytesOf(d);
    EXPECT_EQ(fileSize(temp), size);
    EXPECT_FALSE(p1->Loaded());

    // A change anywhere below the element makes it stored again.
    d.LoadItem(p1);
    // A changed child makes the next unload append a new copy, so the file grows, and the next
    // load returns the changed value.
    p1->Items(2)->SetProp(u"u"_s, u"изменено"_s);
    d.UnloadItem(p1);
    EXPECT_GT(fileSize(temp), size);
    d.LoadItem(p1);
    EXPECT_EQ(p1->Items(2)->Prop(u"u"_s), u"изменено"_s);

    // Changing the element's own attributes needs no new copy of its children.
    const qint64 size2 = fileSize(temp);
    d.UnloadItem(p1);
    // The attribute is set while the page is unloaded and survives the next load and unload
    // without the file growing.
    p1->SetProp(u"n"_s, u"one"_s);
    d.LoadItem(p1);
    d.UnloadItem(p1);
    EXPECT_EQ(fileSize(temp), size2);
    EXPECT_EQ(p1->Prop(u"n"_s), u"one"_s);

    // Deleting a child is a change too.
    d.LoadItem(p1);
    // Deleting a child also makes the next unload store a new copy.
    delete p1->Items(0);
    d.UnloadItem(p1);
    EXPECT_GT(fileSize(temp), size2);
    d.LoadItem(p1);
    EXPECT_EQ(p1->Count(), 2);
}

TEST_F(XMLLazy, EachUnloadedElementIsReadFromItsOwnStream)
{
    TfrxXMLDocument d;
    build(d);
    const QByteArray bytes = bytesOf(d);

    TfrxXMLDocument lazy;
    lazy.SetTempDir(dir.path());
    QBuffer b;
    xmlLoad(lazy, b, bytes, true);
    // Page 1 changes and goes to the temporary file; pages 0 and 2 stay in
    // the loaded stream; page 3 is loaded and unloaded unchanged.
    lazy.LoadItem(page(lazy, 1));
    page(lazy, 1)->Items(0)->SetProp(u"u"_s, u"новое"_s);
    lazy.UnloadItem(page(lazy, 1));
    // OffsetStream shows where the children will be read from: Temp for the changed page 1, Loaded
    // for the unchanged page 3.
    EXPECT_EQ(page(lazy, 1)->OffsetStream(), TfrxXMLStreamKind::Temp);
    lazy.LoadItem(page(lazy, 3));
    lazy.UnloadItem(page(lazy, 3));
    EXPECT_EQ(page(lazy, 3)->OffsetStream(), TfrxXMLStreamKind::Loaded);

    TfrxXMLDocument e;
    QBuffer eb;
    xmlLoad(e, eb, bytes);
    page(e, 1)->Items(0)->SetProp(u"u"_s, u"новое"_s);
    for (int i = 0; i < 4; ++i) {
        lazy.LoadItem(page(lazy, i));
        if (i == 3)
            lazy.LoadItem(page(lazy, 3)->Items(3));
        // Every '~' is stripped from both dumps before they are compared.
        EXPECT_EQ(xmlDump(page(lazy, i)).remove(u'~'), xmlDump(page(e, i)).remove(u'~')) << i;
    }
    // The whole document written out holds everything.
    EXPECT_EQ(fullDump(bytesOf(lazy)), xmlDump(e.Root()));
}

TEST_F(XMLLazy, NestedUnloadableElementsInsideTheTemporaryFile)
{
    TfrxXMLDocument d;
    build(d);
    d.SetTempDir(dir.path());
    const QString expected = xmlDump(d.Root());
    TfrxXMLItem *p3 = page(d, 3);
    // Unloading page 3 stores inner with it. After page 3 is reloaded, inner is still unloaded and
    // reads from the temporary file.
    d.UnloadItem(p3);
    d.LoadItem(p3);
    TfrxXMLItem *inner = p3->Items(3);
    EXPECT_FALSE(inner->Loaded());
    EXPECT_EQ(inner->OffsetStream(), TfrxXMLStreamKind::Temp);
    d.LoadItem(inner);
    EXPECT_EQ(xmlDump(d.Root()), expected);
}

TEST_F(XMLLazy, OldFormBackingStreamAndUtf8TemporaryFile)
{
    // Old-form bytes in code page 1251, where p carries the ld marker.
    const QByteArray old = "<?xml version=\"1.0\"?><r><p ld=\"0\"><m t=\""
        + frxWideToAnsi(u"Ёлка"_s, 1251) + "\"/></p><q/></r>";
    TfrxXMLDocument d;
    d.SetTempDir(dir.path());
    QBuffer b;
    xmlLoad(d, b, old, true);
    EXPECT_TRUE(d.OldVersion());
    TfrxXMLItem *p = d.Root()->Items(0);
    d.LoadItem(p);
    EXPECT_EQ(p->Items(0)->Prop(u"t"_s), u"Ёлка"_s);
    p->Items(0)->SetProp(u"t"_s, u"Ёлка и ёж"_s);
    d.UnloadItem(p);
    // The changed page goes to the temporary file and comes back intact, although the loaded
    // stream was the 1251 form.
    EXPECT_EQ(p->OffsetStream(), TfrxXMLStreamKind::Temp);
    d.LoadItem(p);
    EXPECT_EQ(p->Items(0)->Prop(u"t"_s), u"Ёлка и ёж"_s);
}

TEST_F(XMLLazy, SaveToFileReplacesTheFileAndReloadsIt)
{
    const QString file = path(u"report.fp3"_s);
    TfrxXMLDocument d;
    build(d);
    d.SetAutoIndent(true);
    d.SetTempDir(dir.path());
    const QString expected = xmlDump(d.Root());
    d.UnloadItem(page(d, 2));
    const QString firstTemp = d.TempFileName();
    d.SaveToFile(file);

    // After saving, no .tmp file remains, the first temporary file is gone and TempFileName is
    // empty. The document is now backed by the new file, so its pages are unloaded and page 2
    // reads from the loaded stream.
    EXPECT_FALSE(QFile::exists(file + u".tmp"_s));
    EXPECT_FALSE(QFile::exists(firstTemp));
    EXPECT_TRUE(d.TempFileName().isEmpty());
    EXPECT_FALSE(page(d, 0)->Loaded());
    EXPECT_EQ(page(d, 2)->OffsetStream(), TfrxXMLStreamKind::Loaded);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    // The file written by SaveToFile starts with the header and a CR LF, as the indented output
    // does.
    EXPECT_TRUE(written.startsWith(xmlHeader() + "\r\n"));
    EXPECT_EQ(fullDump(written), expected);

    // Saving over the file the document is backed by.
    d.LoadItem(page(d, 0));
    page(d, 0)->Add(u"extra"_s);
    d.UnloadItem(page(d, 0));
    // This saves over the very file that backs the document. The result must hold both the changed
    // page 0 and the unchanged page 3.
    d.SaveToFile(file);
    TfrxXMLDocument e;
    e.LoadFromFile(file);
    for (int i = 0; i < 4; ++i)
        e.LoadItem(page(e, i));
    EXPECT_EQ(page(e, 0)->Count(), 4);
    EXPECT_EQ(page(e, 0)->Items(3)->Name(), u"extra"_s);
    EXPECT_EQ(page(e, 3)->Items(1)->Prop(u"u"_s), u"Страница 3, \"объект\" 1 <&>"_s);
}

TEST_F(XMLLazy, SaveToFileKeepsTheOldFileWhenWritingFails)
{
    const QString file = path(u"keep.fp3"_s);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xmlHeader() + "<old/>");
    }
    TfrxXMLDocument d;
    build(d);
    QByteArray bytes = bytesOf(d, false);
    TfrxXMLDocument lazy;
    QBuffer b;
    xmlLoad(lazy, b, bytes, true);
    // Damage the stored copy of page 1: reading it back fails mid-save.
    const qint64 at = page(lazy, 1)->Offset();
    b.close();
    bytes.replace(at + 1, 4, "<<<<");
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);

    // The save fails while reading page 1. The old file stays as it was, no .tmp is left and page
    // 1 stays unloaded and empty.
    EXPECT_THROW(lazy.SaveToFile(file), TfrxInvalidXMLException);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), xmlHeader() + "<old/>");
    EXPECT_FALSE(QFile::exists(file + u".tmp"_s));
    EXPECT_FALSE(page(lazy, 1)->Loaded());
    EXPECT_EQ(page(lazy, 1)->Count(), 0);
    lazy.LoadItem(page(lazy, 0));  // the rest still works
    EXPECT_EQ(page(lazy, 0)->Count(), 3);

    // A missing folder makes SaveToFile throw and leaves no .tmp file.
    EXPECT_THROW(lazy.SaveToFile(path(u"no/such/folder/x.fp3"_s)), EfrxError);
    EXPECT_FALSE(QFile::exists(path(u"no/such/folder/x.fp3.tmp"_s)));
}

TEST_F(XMLLazy, TemporaryFileLifetime)
{
    QString temp;
    {
        TfrxXMLDocument d;
        build(d);
        d.SetTempDir(path(u"missing-folder"_s));  // falls back to the system folder
        d.UnloadItem(page(d, 0));
        temp = d.TempFileName();
        EXPECT_EQ(QFileInfo(temp).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        EXPECT_TRUE(QFile::exists(temp));
        // Clear deletes the temporary file and empties the root, its name included.
        d.Clear();
        EXPECT_FALSE(QFile::exists(temp));
        EXPECT_EQ(d.Root()->Count(), 0);
        EXPECT_TRUE(d.Root()->Name().isEmpty());

        build(d);
        d.UnloadItem(page(d, 0));
        temp = d.TempFileName();
        EXPECT_TRUE(QFile::exists(temp));
    }
    // Destroying the document removes the temporary file created after Clear.
    EXPECT_FALSE(QFile::exists(temp));
}

TEST_F(XMLLazy, ElementsOfAnotherDocumentAreRefused)
{
    TfrxXMLDocument a, b;
    build(a);
    build(b);
    a.SetTempDir(dir.path());
    TfrxXMLItem *p = page(a, 0);
    a.UnloadItem(p);
    b.Root()->AddItem(p);  // moved while its children are in a's temporary file
    // b refuses to load an element whose children are in a's temporary file, and the element stays
    // unloaded.
    EXPECT_THROW(b.LoadItem(p), EfrxError);
    EXPECT_FALSE(p->Loaded());
    // Unloading an element of a through b is refused too, and the element stays loaded.
    EXPECT_THROW(b.UnloadItem(page(a, 1)), EfrxError);
    EXPECT_TRUE(page(a, 1)->Loaded());
    EXPECT_THROW(xmlSave(b), EfrxError);  // never written as if it were empty
    // Moved back into a, the page loads its three memos again.
    a.Root()->Items(0)->InsertItem(0, p);
    a.LoadItem(p);
    EXPECT_EQ(p->Count(), 3);

    // An unloadable element cleared before it was ever stored is just empty.
    TfrxXMLItem *fresh = a.Root()->Add(u"fresh"_s);
    fresh->SetUnloadable(true);
    fresh->Add(u"x"_s);
    // Clear leaves the fresh element unloaded, and loading it then gives no children.
    fresh->Clear();
    EXPECT_FALSE(fresh->Loaded());
    a.LoadItem(fresh);
    EXPECT_TRUE(fresh->Loaded());
    EXPECT_EQ(fresh->Count(), 0);
}

TEST_F(XMLLazy, LoadFromFileErrors)
{
    TfrxXMLDocument d;
    // A missing file raises EfrxError, while a mismatched closing tag raises
    // TfrxInvalidXMLException.
    EXPECT_THROW(d.LoadFromFile(path(u"absent.fp3"_s)), EfrxError);
    const QString bad = path(u"bad.fp3"_s);
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xmlHeader() + "<a><b></c></a>");
    f.close();
    EXPECT_THROW(d.LoadFromFile(bad), TfrxInvalidXMLException);
    // Clear still works after a failed load.
    d.Clear();
}

} // namespace
