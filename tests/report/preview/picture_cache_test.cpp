// The picture cache: pictures appended and read back by index, in memory or
// in temporary files, and written as hexadecimal items.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/report/preview/preview_fixture.h"

using namespace Qt::StringLiterals;

namespace {

// Builds a PNG picture of the given colour and size, so each test picture differs in both bytes
// and dimensions.
TfrxPicture png(QRgb colour, int w = 4, int h = 3)
{
    TfrxPicture p;
    p.SetBytes(TfrxGraphicKind::Png, frxTestPng(colour, w, h));
    return p;
}

} // namespace

TEST(PictureCache, ThreeCachedPicturesReadBackByIndex)
{
    QTemporaryDir dir;
    // Both storage modes run the same checks; they share one temporary directory, and each pass's
    // cache removes its own file on Clear.
    for (const bool inFiles : {false, true}) {
        SCOPED_TRACE(inFiles ? "temporary files" : "memory");
        TfrxPictureCache cache;
        cache.SetUseFileCache(inFiles);
        cache.SetTempDir(dir.path());
        TfrxPictureView view(nullptr);
        const QList<TfrxPicture> pictures = {png(qRgb(255, 0, 0)), png(qRgb(0, 255, 0), 7, 5), png(qRgb(0, 0, 255), 2, 9)};
        for (int i = 0; i < 3; ++i) {
            view.SetPicture(pictures[i]);
            cache.AddPicture(&view);
            // Indices are one-based: the first picture added gets 1, so 0 is left to mean no
            // picture.
            EXPECT_EQ(view.ImageIndex(), i + 1);
        }
        ASSERT_EQ(cache.Count(), 3);
        for (int i = 1; i <= 3; ++i) {
            TfrxPictureView back(nullptr);
            back.SetImageIndex(i);
            EXPECT_TRUE(cache.GetPicture(&back));
            // Exactly that picture, though its segment goes on after it.
            EXPECT_EQ(back.Picture().Bytes(), pictures[i - 1].Bytes()) << i;
            EXPECT_EQ(back.Picture().Width(), pictures[i - 1].Width());
        }
        // An index that names no picture gives an empty one.
        for (int bad : {0, -1, 4}) {
            TfrxPictureView back(nullptr);
            // The view gets a picture first, so the check shows that a failed lookup empties it
            // rather than leaving the old one.
            back.SetPicture(pictures[0]);
            back.SetImageIndex(bad);
            EXPECT_FALSE(cache.GetPicture(&back));
            EXPECT_TRUE(back.Picture().IsEmpty());
        }
        // With file storage, all three pictures share one temporary file; in memory there is none.
        EXPECT_EQ(cache.TempFiles().size(), inFiles ? 1 : 0);
        const QStringList files = cache.TempFiles();
        for (const QString &f : files) {
            EXPECT_TRUE(QFileInfo(f).fileName().startsWith(u"frPic"_s));
            EXPECT_EQ(QFileInfo(f).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        }
        // The file list was copied before Clear, so it can still be checked for files that should
        // now be gone.
        cache.Clear();
        for (const QString &f : files)
            EXPECT_FALSE(QFileInfo::exists(f)) << "a temporary file goes with the cache";
    }
}

TEST(PictureCache, AViewWithoutAPictureAddsNothing)
{
    TfrxPictureCache cache;
    TfrxPictureView view(nullptr);
    // A stale index is reset to 0 because the view has no picture to add.
    view.SetImageIndex(5);
    cache.AddPicture(&view);
    EXPECT_EQ(view.ImageIndex(), 0);
    EXPECT_EQ(cache.Count(), 0);
}

TEST(PictureCache, TheModeIsFixedOnceAPictureIsIn)
{
    QTemporaryDir dir;
    TfrxPictureCache cache;
    TfrxPictureView view(nullptr);
    view.SetPicture(png(qRgb(1, 2, 3)));
    cache.AddPicture(&view);
    // Settings changed after the first picture are ignored, so the mode stays memory with no
    // directory; adding the same view again is not merged and makes the count two.
    cache.SetUseFileCache(true);
    cache.SetTempDir(dir.path());
    cache.AddPicture(&view);
    EXPECT_FALSE(cache.UseFileCache());
    EXPECT_TRUE(cache.TempDir().isEmpty());
    EXPECT_TRUE(cache.TempFiles().isEmpty());
    EXPECT_EQ(cache.Count(), 2);
}

TEST(PictureCache, PicturesAreWrittenAsUpperCaseHexadecimalAndReadBack)
{
    TfrxPictureCache cache;
    TfrxPictureView view(nullptr);
    const QByteArray a = frxTestPng(qRgb(9, 9, 9)), b = frxTestPng(qRgb(200, 100, 50), 3, 3);
    for (const QByteArray &bytes : {a, b}) {
        TfrxPicture p;
        p.SetBytes(TfrxGraphicKind::Png, bytes);
        view.SetPicture(p);
        cache.AddPicture(&view);
    }
    TfrxXMLItem item(u"picturecache"_s);
    // A child that is there before saving is replaced, as the count of two shows.
    item.Add(u"stale"_s);
    cache.SaveToXML(&item);
    ASSERT_EQ(item.Count(), 2);
    EXPECT_EQ(item.Items(0)->Name(), u"item"_s);
    // Each item's text holds a stream attribute with that picture's bytes in upper-case
    // hexadecimal, in index order.
    EXPECT_EQ(item.Items(0)->Text(), u" stream=\""_s + QString::fromLatin1(a.toHex().toUpper()) + u'"');
    EXPECT_EQ(item.Items(1)->Prop(u"stream"_s), QString::fromLatin1(b.toHex().toUpper()));

    TfrxPictureCache back;
    QStringList errors;
    // Reading the items back gives the same bytes at indices 1 and 2, with no errors.
    back.LoadFromXML(&item, &errors);
    EXPECT_TRUE(errors.isEmpty());
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Bytes(1), a);
    EXPECT_EQ(back.Bytes(2), b);
}
