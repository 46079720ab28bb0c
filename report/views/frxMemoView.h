#pragma once

// The text object of reports: lines of text in which bracketed expressions
// are replaced by their values while the report runs, optionally bound to a
// data field, formatted by display formats, restyled by conditional
// highlights, laid out and drawn by the text layout (TfrxDrawText), able to
// grow in height, to split across pages and to flow its overflow into
// another text object.
//
// TfrxCustomMemoView holds all behaviour; TfrxMemoView publishes the full
// property set, TfrxSysMemoView a reduced one. Display formats (TfrxFormat)
// and highlights (TfrxHighlight) are collections stored as the nested
// elements "Formats" and "Highlights" when there is more than one item; a
// single item is stored through the DisplayFormat / Highlight shortcut.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

#include "common/frxUnicodeUtils.h"
#include "report/model/frxCollections.h"
#include "report/model/frxFont.h"
#include "report/model/frxFrames.h"
#include "report/views/frxGraphicUtils.h"
#include "report/views/frxViews.h"

class TfrxExpressionEvaluator;

enum TfrxFormatKind : std::uint8_t { fkText, fkNumeric, fkDateTime, fkBoolean };

const TfrxEnumType &frxFormatKindType(); // fkText, fkNumeric, fkDateTime, fkBoolean
const TfrxEnumType &frxHAlignType();     // haLeft, haRight, haCenter, haBlock
const TfrxEnumType &frxVAlignType();     // vaTop, vaBottom, vaCenter

// ---- What text objects ask of the running report beyond expressions -----------
//
// The report's evaluator implements this interface as well; text objects
// find it on their evaluator (dynamic_cast). Without it, bound fields give
// Null values, no global variables exist and the current value is not
// published.
class TfrxMemoDataHost
{
public:
    virtual ~TfrxMemoDataHost() = default;
    // The value and the display text of a field of a data set for the current row.
    virtual QVariant FieldValue(TfrxComponent *DataSet, const QString &Field) = 0;
    virtual QString FieldDisplayText(TfrxComponent *DataSet, const QString &Field) = 0;
    // A global variable of the application ("CopyName1" ...); false when none.
    virtual bool GlobalVariable(const QString &Name, QVariant &Value) = 0;
    // Publishes the value of the object being printed (the variable "Value").
    virtual void SetLocalValue(const QVariant &Value) = 0;
};

// The layout object of the text objects of a report (the report owns it and
// attaches it here; null detaches), and the one a text object uses: its
// report's, else the shared frxDrawText().
void frxSetReportDrawText(const TfrxComponent *Report, TfrxDrawText *DrawText);
TfrxDrawText &frxReportDrawText(const TfrxComponent *Report);

// ---- Display formats ------------------------------------------------------------

class TfrxFormat : public TfrxCollectionItem
{
    FRX_DECLARE_CLASS(TfrxFormat, TfrxCollectionItem)
public:
    TfrxFormat() = default;
    void Assign(const TfrxPersistent *Source) override;

    QString DecimalSeparator;
    QString ThousandSeparator;
    QString FormatStr;
    TfrxFormatKind Kind = fkText;
};

using TfrxFormatCollection = TfrxTypedCollection<TfrxFormat>;

// The format written after " #" inside a bracketed expression: the first
// character chooses the kind ("n" numeric, "d"/"t" date-time, "b" Boolean,
// either case; anything else text); for a numeric kind each of ",", "-" and
// "." in the text becomes the decimal separator (checked in that order, the
// last found wins) and is replaced by "."; the format string is the text
// after the first character.
void frxParseInlineFormat(const QString &FormatText, TfrxFormat &Format);

// The text of Value under Format (see TfrxCustomMemoView::FormatData). A
// value that does not suit the format gives its plain text.
QString frxFormatValue(const QVariant &Value, const TfrxFormat *Format);

// Finds the delimited expression that starts at Start (where Open must
// stand): delimiters nest (unless Open equals Close), delimiters inside
// single- or double-quoted text do not count. Returns the index of the last
// character of the closing delimiter, or -1 when none starts at Start or the
// text ends before it is closed.
int frxFindDelimited(const QString &S, int Start, const QString &Open, const QString &Close);

// ---- Highlights -----------------------------------------------------------------

class TfrxHighlight : public TfrxCollectionItem
{
    FRX_DECLARE_CLASS(TfrxHighlight, TfrxCollectionItem)
public:
    // Font "Arial" 10, red, frxCharset, 96 ppi; a brush fill; ApplyFont and
    // ApplyFill set, ApplyFrame not; Visible.
    TfrxHighlight();
    ~TfrxHighlight() override;
    // Copies everything except Active.
    void Assign(const TfrxPersistent *Source) override;

    bool Active = false;
    bool ApplyFont = true;
    bool ApplyFill = true;
    bool ApplyFrame = false;
    QString Condition;
    bool Visible = true;

    TFont *Font() const { return FFont.get(); }
    void SetFont(const TFont *v) { FFont->Assign(v); }
    TfrxCustomFill *Fill() const { return FFill.get(); }
    void SetFill(const TfrxCustomFill *v);
    TfrxFillType FillType() const { return frxGetFillType(FFill.get()); }
    void SetFillType(TfrxFillType v);
    TfrxFrame *Frame() const { return FFrame.get(); }
    void SetFrame(const TfrxFrame *v) { FFrame->Assign(v); }
    // The brush fill's background colour (clNone for other fills); writing
    // changes only a brush fill.
    TColor Color() const;
    void SetColor(TColor v);

private:
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TfrxCustomFill> FFill;
    std::unique_ptr<TfrxFrame> FFrame;
};

using TfrxHighlightCollection = TfrxTypedCollection<TfrxHighlight>;

// ---- TfrxCustomMemoView -----------------------------------------------------------

class TfrxCustomMemoView : public TfrxStretcheable
{
    FRX_DECLARE_CLASS(TfrxCustomMemoView, TfrxStretcheable)
public:
    explicit TfrxCustomMemoView(TfrxComponent *AOwner);
    ~TfrxCustomMemoView() override;

    // ---- Text --------------------------------------------------------------------
    TfrxWideStrings &Memo() { return FMemo; }
    const TfrxWideStrings &Memo() const { return FMemo; }
    // The lines joined by CR LF (each line followed by CR LF).
    QString Text() const { return FMemo.Text(); }
    void SetText(const QString &v) { FMemo.SetText(v); }
    // The same through the code page of the font's character set; with
    // UTF-16 text the conversion keeps the text as it is.
    QString AnsiText() const { return Text(); }
    void SetAnsiText(const QString &v) { SetText(v); }

    // ---- Drawing -------------------------------------------------------------------
    void Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override;
    // The view's BeginDraw, then the text rectangle in device pixels.
    void BeginDraw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override;
    // The text rectangle of the last BeginDraw (right and bottom as computed,
    // i.e. one past the last pixel row/column of the text).
    QRect TextRect() const { return QRect(QPoint(FTextLeft, FTextTop), QPoint(FTextRight - 1, FTextBottom - 1)); }
    // Sets up the layout object for a drawing with this mapping (see the
    // source). Lines: the text to lay out (null: the memo's own).
    void SetDrawParams(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY,
                       const QStringList *Lines = nullptr);
    // The layout object used: the report's, or the shared one.
    TfrxDrawText &DrawTextObject() const;

    // Gaps and frame widths added to measured text.
    double AdjustCalcHeight() const;
    double AdjustCalcWidth() const;

    // ---- Measuring and splitting -------------------------------------------------------
    // The height the text needs at the current width (report units, rounded).
    double CalcHeight() override;
    // The width the text needs unwrapped (report units, rounded).
    virtual double CalcWidth();
    // Starts a split: the whole text is still to be placed.
    void InitPart() override;
    // Keeps in the memo what fits into the current Height and the rest in
    // PartMemo; returns the unused height, or Height when none is unused.
    // When a part placed nothing and the next one would place nothing again
    // (a fresh page too low for one line), one line is placed anyway.
    double DrawPart() override;
    const QString &PartMemo() const { return FPartMemo; }

    // ---- Printing ----------------------------------------------------------------------
    void BeforePrint() override;
    void GetData() override;
    void AfterPrint() override;
    // The text with the first "[TOTALPAGES]" (any case) replaced by the page
    // count, when expressions are allowed.
    QString GetComponentText() override;
    // Replaces "[TOTALPAGES#]" and "[COPYNAME#]" (any case) before drawing.
    void ExtractMacros();
    // Evaluates one bracketed expression with an optional inline format.
    QString CalcAndFormat(const QString &Expr, const TfrxFormat *Format);
    // Text of a value under a format; null: the first display format.
    QString FormatData(const QVariant &Value, const TfrxFormat *Format = nullptr) const;
    void ResetSuppress() { FLastValue = QString(); }
    // The text laid out for the current size (wrapped lines), or the text
    // without formatting tags.
    QString WrapText(bool WrapWords);
    // Sets colour, font and frame (null pointers: left as they are).
    void ApplyStyle(const TColor *Color, const TFont *Font, const TfrxFrame *Frame);
    void ApplyHighlight(const TfrxHighlight *AHighlight);
    // Applies the first highlight when it is Active.
    void ApplyPreviewHighlight();
    // FlowTo leads back to this memo (itself or through a chain).
    bool IsFlowToCycle() const;

    // ---- Prepared pages ------------------------------------------------------------------
    // The view's difference text, then AutoWidth, CharSpacing, GapX, GapY,
    // HAlign, LineSpacing, UseDefaultCharset, u (the text), ParagraphGap,
    // Rotation, RTLReading, Underlines, VAlign, WordWrap, DisplayFormat.*
    // (exactly one format), FirstParaBreak, LastParaBreak. Afterwards
    // FirstParaBreak takes LastParaBreak and LastParaBreak is cleared.
    QString Diff(const TfrxComponent *AComponent) const override;
    // The same differences as the prepared-pages store keeps them: Diff's
    // text without its leading and trailing blanks, encoded as UTF-8 and
    // appended to Out, the text written straight from the lines. The same
    // side effect on FirstParaBreak and LastParaBreak as Diff.
    void DiffUtf8(const TfrxComponent *AComponent, QByteArray &Out) const;
    // In component streams (no nested elements) more than one format or
    // highlight is kept as the binary values "Formats" / "Highlights": the
    // attribute text of each item on a line of its own (UTF-8).
    void DefineProperties(TfrxFiler &Filer) override;
    void WriteNestedProperties(TfrxXMLItem *Item) override;
    bool ReadNestedProperty(TfrxXMLItem *Item) override;
    void Notification(TfrxComponent *AComponent, TfrxOperation Operation) override;
    QString GetDescription() const override;

    // ---- Properties ----------------------------------------------------------------------
    bool AllowExpressions() const { return FAllowExpressions; }
    void SetAllowExpressions(bool v) { FAllowExpressions = v; }
    bool AllowHTMLTags() const { return FAllowHTMLTags; }
    void SetAllowHTMLTags(bool v) { FAllowHTMLTags = v; }
    bool AutoWidth() const { return FAutoWidth; }
    void SetAutoWidth(bool v) { FAutoWidth = v; }
    double CharSpacing() const { return FCharSpacing; }
    void SetCharSpacing(double v) { FCharSpacing = v; }
    bool Clipped() const { return FClipped; }
    void SetClipped(bool v) { FClipped = v; }
    TfrxFormatCollection &Formats() { return FFormats; }
    const TfrxFormatCollection &Formats() const { return FFormats; }
    // The first format, added when there is none.
    TfrxFormat *DisplayFormat() const;
    void SetDisplayFormat(const TfrxFormat *v) { DisplayFormat()->Assign(v); }
    const QString &ExpressionDelimiters() const { return FExpressionDelimiters; }
    void SetExpressionDelimiters(const QString &v) { FExpressionDelimiters = v; }
    TfrxCustomMemoView *FlowTo() const { return FFlowTo; }
    void SetFlowTo(TfrxCustomMemoView *v);
    bool FirstParaBreak() const { return FFirstParaBreak; }
    void SetFirstParaBreak(bool v) { FFirstParaBreak = v; }
    bool LastParaBreak() const { return FLastParaBreak; }
    void SetLastParaBreak(bool v) { FLastParaBreak = v; }
    double GapX() const { return FGapX; }
    void SetGapX(double v) { FGapX = v; }
    double GapY() const { return FGapY; }
    void SetGapY(double v) { FGapY = v; }
    TfrxHAlign HAlign() const { return FHAlign; }
    void SetHAlign(TfrxHAlign v) { FHAlign = v; }
    bool HideZeros() const { return FHideZeros; }
    void SetHideZeros(bool v) { FHideZeros = v; }
    TfrxHighlightCollection &Highlights() { return FHighlights; }
    const TfrxHighlightCollection &Highlights() const { return FHighlights; }
    // The first highlight, added when there is none.
    TfrxHighlight *Highlight() const;
    void SetHighlight(const TfrxHighlight *v) { Highlight()->Assign(v); }
    double LineSpacing() const { return FLineSpacing; }
    void SetLineSpacing(double v) { FLineSpacing = v; }
    double ParagraphGap() const { return FParagraphGap; }
    void SetParagraphGap(double v) { FParagraphGap = v; }
    int Rotation() const { return FRotation; }
    void SetRotation(int v) { FRotation = v % 360; }
    bool RTLReading() const { return FRTLReading; }
    void SetRTLReading(bool v) { FRTLReading = v; }
    const QString &Style() const { return FStyle; }
    // Applies the report's style of that name (colour, font and frame) at
    // once; an empty name or a name the report lacks changes only the reference.
    void SetStyle(const QString &v);
    bool SuppressRepeated() const { return FSuppressRepeated; }
    void SetSuppressRepeated(bool v) { FSuppressRepeated = v; }
    bool Underlines() const { return FUnderlines; }
    void SetUnderlines(bool v) { FUnderlines = v; }
    TfrxVAlign VAlign() const { return FVAlign; }
    void SetVAlign(TfrxVAlign v) { FVAlign = v; }
    const QVariant &Value() const { return FValue; }
    void SetValue(const QVariant &v) { FValue = v; }
    bool WordBreak() const { return FWordBreak; }
    void SetWordBreak(bool v) { FWordBreak = v; }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v) { FWordWrap = v; }
    bool Wysiwyg() const { return FWysiwyg; }
    void SetWysiwyg(bool v) { FWysiwyg = v; }
    bool UseDefaultCharset() const { return FUseDefaultCharset; }
    void SetUseDefaultCharset(bool v) { FUseDefaultCharset = v; }
    bool HighlightActivated() const { return FHighlightActivated; }
    const QVariant &LastValue() const { return FLastValue; }

    // Set by the prepared pages store before drawing.
    int TotalPages() const { return FTotalPages; }
    void SetTotalPages(int v) { FTotalPages = v; }
    int CopyNo() const { return FCopyNo; }
    void SetCopyNo(int v) { FCopyNo = v; }
    double PrintScale() const { return FPrintScale; }
    void SetPrintScale(double v) { FPrintScale = v; }

    // The text of a bound memo shown in a designer: [DataSet."Field"].
    QString DesignFieldText() const;

private:
    // What printing keeps from row to row (frxMemoView.cpp): the design
    // line taken apart into its texts and expressions, the list of printed
    // lines kept for the next row. Made on the first print.
    struct TPrintCache;
    void ExpandExpressions(TfrxExpressionEvaluator *Eval);
    QString CalcAndFormat(const QString &Expr, const TfrxFormat *Format, TfrxExpressionEvaluator *Eval);
    void SetupLayout(TfrxDrawText &dt) const;
    void ApplyHighlights();
    // Puts back the design text, the appearance before a highlight, TagStr
    // and the hyperlink value saved by BeforePrint (once per run).
    void RestoreDesignState(bool Appearance);
    bool IsZeroNumber(const QVariant &v) const;

    bool FAllowExpressions = true;
    bool FAllowHTMLTags = false;
    bool FAutoWidth = false;
    double FCharSpacing = 0;
    bool FClipped = true;
    TfrxFormatCollection FFormats;
    QString FExpressionDelimiters = QStringLiteral("[,]");
    TfrxCustomMemoView *FFlowTo = nullptr;
    mutable bool FFirstParaBreak = false;
    double FGapX = 2;
    double FGapY = 1;
    TfrxHAlign FHAlign = haLeft;
    bool FHideZeros = false;
    TfrxHighlightCollection FHighlights;
    mutable bool FLastParaBreak = false;
    double FLineSpacing = 2;
    TfrxWideStrings FMemo;
    double FParagraphGap = 0;
    QString FPartMemo;
    int FRotation = 0;
    bool FRTLReading = false;
    QString FStyle;
    bool FSuppressRepeated = false;
    TfrxWideStrings FTempMemo; // the design lines while the memo is printed (shared, not copied)
    bool FUnderlines = false;
    TfrxVAlign FVAlign = vaTop;
    QVariant FValue;
    bool FWordBreak = false;
    bool FWordWrap = true;
    bool FWysiwyg = true;
    bool FUseDefaultCharset = false;
    bool FHighlightActivated = false;
    std::unique_ptr<TfrxCustomFill> FTempFill;
    std::unique_ptr<TFont> FTempFont;
    std::unique_ptr<TfrxFrame> FTempFrame;
    bool FTempVisible = true;
    bool FTempParentFont = true;
    QVariant FLastValue;
    int FTotalPages = 0;
    int FCopyNo = 0;
    int FTextLeft = 0, FTextTop = 0, FTextRight = 0, FTextBottom = 0;
    double FPrintScale = 1;
    // BeforePrint saved the design state and AfterPrint has not yet put it back.
    bool FDesignSaved = false;
    // The last DrawPart of the current split placed nothing.
    bool FPartStalled = false;
    std::unique_ptr<TPrintCache> FPrintCache;
};

// ---- Published classes ---------------------------------------------------------------

class TfrxMemoView : public TfrxCustomMemoView
{
    FRX_DECLARE_CLASS(TfrxMemoView, TfrxCustomMemoView)
public:
    explicit TfrxMemoView(TfrxComponent *AOwner) : TfrxCustomMemoView(AOwner) {}
};

class TfrxSysMemoView : public TfrxCustomMemoView
{
    FRX_DECLARE_CLASS(TfrxSysMemoView, TfrxCustomMemoView)
public:
    explicit TfrxSysMemoView(TfrxComponent *AOwner) : TfrxCustomMemoView(AOwner) {}
    QString GetDescription() const override;
};

// Registers TfrxCustomMemoView, TfrxMemoView, TfrxSysMemoView and TfrxHighlight.
void frxRegisterMemoClasses();
