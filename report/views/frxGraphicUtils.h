#pragma once

// Text layout of memo views: formatting tags, word wrap (with Russian
// hyphenation), measuring at 600 pixels per inch independently of the output
// device, and drawing line by line with the per-character advances corrected
// to that measurement (Wysiwyg), alignment, justification, line and character
// spacing, paragraph indents, clipping and rotation.
//
// One TfrxDrawText serves many memos; every set-up, measurement and drawing of
// one memo happens under the global lock GraphCS (Lock/Unlock).

#include "platform/frxCanvas.h"
#include "platform/frxColor.h"

#include <QRecursiveMutex>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class TFont;
class TfrxFontFace;

enum TfrxHAlign { haLeft, haRight, haCenter, haBlock };
enum TfrxVAlign { vaTop, vaBottom, vaCenter };

enum TSubStyle : std::uint8_t { ssNormal, ssSubscript, ssSuperscript };

// Formatting of one visible character.
struct TfrxHTMLTag
{
    int Position = 0;        // index of the character in the source text (tags and line breaks counted)
    int Size = 0;            // points
    int AddY = 0;            // 1: the run is lowered by one size (subscript)
    unsigned Style = 0;      // frxFontBold | frxFontItalic | frxFontUnderline | frxFontStrikeOut
    TColor Color = clBlack;
    bool Default = true;     // same formatting as the previous character
    bool Small = false;      // size differs from the default size
    bool DontWRAP = false;   // inside a <nowrap> span
    TSubStyle SubType = ssNormal;

    bool SameFormat(const TfrxHTMLTag &o) const
    {
        return Size == o.Size && AddY == o.AddY && Style == o.Style && Color == o.Color
               && SubType == o.SubType;
    }
};

// The tag parser: turns a source line into its visible characters with one
// tag each. The state continues from line to line of one text.
class TfrxHTMLTagsList
{
public:
    void SetDefaults(int size, unsigned style, TColor color);
    void Reset(); // back to the defaults, for a new text
    // Parses line (starting at source position basePos) into text/tags (appended).
    // With allowTags false every character is plain text in the default format.
    void ExpandHTMLTags(const QString &line, int basePos, bool allowTags, QString &text,
                        std::vector<TfrxHTMLTag> &tags);
    // The state after the last parsed character.
    const TfrxHTMLTag &Current() const { return FState; }

    // The colour of a font tag value: "#RRGGBB" in quotes, or a colour
    // constant's name without its "cl" ("red", "BtnFace"); false when neither.
    static bool ParseColor(const QString &value, TColor &color);
    // Length of a recognised tag starting at s[i] ('<'), 0 when none; applies it to state.
    int MatchTag(const QChar *s, int i, int n, TfrxHTMLTag &state) const;

private:
    TfrxHTMLTag FState;
    TfrxHTMLTag FDefault;
    bool FHavePrev = false;
    TfrxHTMLTag FPrev;
};

// Break positions of a word (0-based count of letters before the break), in
// increasing order. The word ends at the first of " .,-;".
std::vector<int> frxBreakRussianWord(const QString &word);

class TfrxDrawText
{
public:
    TfrxDrawText();
    ~TfrxDrawText();
    TfrxDrawText(const TfrxDrawText &) = delete;
    TfrxDrawText &operator=(const TfrxDrawText &) = delete;

    // GraphCS: one global lock for every layout object.
    void Lock();
    void Unlock();

    // --- set-up, in this order ---
    void SetFont(const TFont &font);
    void SetFont(const QString &name, int sizePoints, unsigned style, TColor color, int charset = 1);
    void SetOptions(bool wordWrap, bool htmlTags, int rotation, bool wysiwyg, bool clipped,
                    bool wordBreak, bool rtlReading);
    void SetGaps(double lineSpacing, double charSpacing, double paragraphGap);
    // originalRect: the text area in report units; scaledRect: the same in device
    // pixels, also the clip. Both as QRect(left, top, right - left, bottom - top),
    // i.e. right and bottom edges exclusive.
    void SetDimensions(double scaleX, double scaleY, double printScale, const QRect &originalRect,
                       const QRect &scaledRect);
    void SetText(const QStringList &lines);
    void SetParaBreaks(bool firstParaBreak, bool lastParaBreak);
    void SetUseDefaultCharset(bool v) { FUseDefaultCharset = v; }

    // --- queries and drawing ---
    void DrawText(TfrxCanvas *canvas, TfrxHAlign hAlign, TfrxVAlign vAlign);
    double CalcHeight() const;
    double CalcWidth();
    double LineHeight() const;
    double TextHeight() const;
    double UnusedSpace() const;
    QString GetOutBoundsText(bool &paraBreak);
    QString GetInBoundsText() const { return PlainTextRef(); }
    QString GetWrappedText() const;
    QString DeleteTags(const QString &text) const;
    static bool IsPrinter(const TfrxCanvas *canvas) { return canvas && canvas->IsPrinter(); }

    // The wrapped lines and their paragraph flags (bit 1 first, bit 2 last line).
    int LineCount() const { return int(FLines.size()); }
    QString Line(int i) const;
    int LineFlags(int i) const { return FLines[i].Flags; }
    // The tags of the characters of wrapped line i.
    const TfrxHTMLTag *LineTags(int i) const { return FTags.data() + FLines[i].Start; }
    QString PlainText() const { return PlainTextRef(); }

    // Wrapping width in measuring units (600 per inch) and the measured width of
    // wrapped line i in the same units (for tests and the benchmark).
    int MeasuredLineWidth(int i);

    static constexpr int DefPPI = 600;
    static constexpr int ScrPPI = 96;

private:
    struct LineRec
    {
        int Start = 0;    // into FChars / FTags
        int Length = 0;
        int Flags = 0;    // 1 first, 2 last line of a paragraph
        bool Hyphen = false; // ends with a hyphen added by a word break
        // Sum of the 600 ppi advances with the character spacing, known when
        // the line is a whole source line measured for wrapping; -1 unknown.
        int Ideal = -1;
    };

    TfrxFontFace *MeasureFace(unsigned style);
    TfrxFontFace *DeviceFace(unsigned style, int height);
    // Advances at 600 ppi of src[0..n-1] with spacing; returns the sum.
    int FillCharSpacingArray(const QChar *s, const TfrxHTMLTag *tags, int n, int spacing, int *adv);
    void WrapTextLine(int srcStart, int srcLen, int W, int W1);
    void EmitLine(int srcFrom, int srcTo, bool hyphen);
    int DeviceFontHeight(const TfrxCanvas *canvas, int sizePoints) const;
    void DrawTextLine(TfrxCanvas *canvas, int lineIndex, double x, double y, int width,
                      TfrxHAlign align, const QRect &clipRect);
    double PitchReport() const;
    // The source lines each followed by CR LF, joined when first asked for:
    // drawing never needs them.
    const QString &PlainTextRef() const;

    // font
    QString FFontName = QStringLiteral("Arial");
    int FFontSize = 10;
    unsigned FFontStyle = 0;
    TColor FFontColor = clBlack;
    int FCharset = 1;
    int FMeasureHeight = -83; // -round(size * 600 / 72)
    TfrxFontFace *FMeasureFaces[16] = {};

    // options
    bool FWordWrap = true, FHTMLTags = false, FWysiwyg = true, FClipped = true;
    bool FWordBreak = false, FRTLReading = false, FUseDefaultCharset = false;
    int FRotation = 0;
    int FOptions = 0;
    double FLineSpacing = 0, FCharSpacing = 0, FParagraphGap = 0;
    double FScaleX = 1, FScaleY = 1, FPrintScale = 1;
    QRect FOriginalRect, FScaledRect;

    // text
    QStringList FSourceLines;          // as given to SetText
    mutable QString FPlainText;        // valid unless FPlainPending
    mutable bool FPlainPending = false;
    TfrxHTMLTagsList FTagParser;
    QString FSrc;                      // visible characters of the current source line
    std::vector<TfrxHTMLTag> FSrcTags;
    std::vector<int> FAdv;             // advances of the current source line
    QString FChars;                    // characters of all wrapped lines
    std::vector<TfrxHTMLTag> FTags;    // their tags
    std::vector<LineRec> FLines;

    // drawing scratch
    std::vector<int> FDevAdv, FIdealAdv;
    // The device face last asked for (faces live as long as the program).
    TfrxFontFace *FDevFace = nullptr;
    unsigned FDevStyle = 0;
    int FDevHeight = 0;
};

// The global lock of every layout object.
QRecursiveMutex &GraphCS();

// Holds GraphCS for a scope (set-up, measuring and drawing of one memo).
class TfrxDrawTextLock
{
public:
    explicit TfrxDrawTextLock(TfrxDrawText &dt) : FDrawText(dt) { FDrawText.Lock(); }
    ~TfrxDrawTextLock() { FDrawText.Unlock(); }
    TfrxDrawTextLock(const TfrxDrawTextLock &) = delete;
    TfrxDrawTextLock &operator=(const TfrxDrawTextLock &) = delete;

private:
    TfrxDrawText &FDrawText;
};
// The layout object of memos that belong to no report.
TfrxDrawText &frxDrawText();
