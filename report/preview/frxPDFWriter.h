#pragma once

// A PDF document written straight from the canvas operations of prepared
// pages, without a painter in between.
//
// Each page gets a canvas (a printer-kind canvas at the document's
// resolution that measures like every other canvas) whose text, lines,
// shapes, fills and images become PDF operators in the page's own device
// pixels: the page's content stream starts with one matrix that maps those
// pixels to points with y growing downwards. Texts stay texts: every glyph
// is shown from a TrueType font embedded as a subset (glyph numbers kept,
// unused outlines dropped) with a ToUnicode map, so the text can be selected
// and searched. A text run is clipped only when its ink leaves its clip;
// a run that fits is written without one.
//
// What this writer does not write - a picture recording, a hatched brush,
// an inverting pen, a font without TrueType outlines or whose licence
// forbids embedding - is reported by
// Unsupported(); the caller then draws the document another way (the
// painter's PDF engine). Nothing is half-drawn: the caller discards the
// output in that case.
//
// Page contents are written (compressed) as each page ends; fonts, images
// and the shared resources at the end.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QIODevice;
class TfrxCanvas;

class TfrxPdfDocument
{
public:
    // Out: an open, writable device; Dpi: the device pixels per inch of the
    // page canvases.
    TfrxPdfDocument(QIODevice *Out, int Dpi);
    ~TfrxPdfDocument();
    TfrxPdfDocument(const TfrxPdfDocument &) = delete;
    TfrxPdfDocument &operator=(const TfrxPdfDocument &) = delete;

    // Starts a page of that paper size (millimetres); the canvas answered
    // draws on it until EndPage.
    TfrxCanvas *BeginPage(double WidthMM, double HeightMM);
    void EndPage();
    // Writes the fonts, the resources, the page tree and the cross-reference
    // table. False (and Why) when the device refused to write.
    bool Finish(QString &Why);

    // Something was drawn that this writer cannot write; What names it.
    bool Unsupported() const { return !FUnsupported.isEmpty(); }
    const QString &UnsupportedWhat() const { return FUnsupported; }
    void SetUnsupported(const QString &What)
    {
        if (FUnsupported.isEmpty())
            FUnsupported = What;
    }

    // For the page canvas (resource names; objects allocated as needed).
    struct TFont;
    struct TImage;
    TFont *FontFor(const void *RawFont);
    QByteArray ImageName(const class QImage &Image, unsigned TransparentColor, bool Smooth);
    QByteArray AlphaStateName(int Alpha);

private:
    class TPageCanvas;

    int NewObject();
    void BeginObject(int Number);
    void Write(const QByteArray &Bytes);
    void WriteStream(int Number, const QByteArray &Dict, const QByteArray &Data, int Level);
    void WriteFont(TFont &Font);

    QIODevice *FOut;
    int FDpi;
    qint64 FPos = 0;
    bool FWriteFailed = false;
    QString FUnsupported;
    std::vector<qint64> FOffsets; // by object number; 0: not written
    std::vector<int> FPages;      // page object numbers
    std::unique_ptr<TPageCanvas> FCanvas;
    // Kept from page to page: the content buffer, the compressor and its output.
    struct TDeflater;
    std::unique_ptr<TDeflater> FDeflater;
    std::string FSpareContent;
    QByteArray FDeflated;
    double FPageW = 0, FPageH = 0; // points
    int FResourcesObj = 0;

    std::vector<std::unique_ptr<TFont>> FFonts;
    QHash<const void *, TFont *> FFontOfRaw;
    QHash<QByteArray, TFont *> FFontOfKey;
    QHash<QByteArray, QByteArray> FImageOfKey; // key -> resource name
    QByteArray FImageResources;
    QHash<int, QByteArray> FAlphaStates;
    QByteArray FAlphaResources;
    int FImageCount = 0;
};
