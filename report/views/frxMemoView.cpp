/*
 * Implements the memo (text) view: its enums and persisted properties, value formatting, and the
 * search for delimited expressions. It also keeps a registry that gives each report its own
 * TfrxDrawText layout object. Drawing and measuring configure that shared layout object through
 * SetupLayout and SetDrawParams, always while holding its lock. During printing, BeforePrint saves
 * the design text. GetData then fills FMemo for each row, either from a data field or by expanding
 * bracketed expressions through the per-memo TPrintCache; it also applies highlights and can split
 * the text into a FlowTo memo. RestoreDesignState and AfterPrint put the design state back, and
 * Diff/DiffUtf8 write the attributes that differ for prepared pages.
 */
#include "report/views/frxMemoView.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/frxFormat.h"
#include "common/frxRes.h"
#include "common/frxSharedTexts.h"
#include "common/frxUtils.h"
#include "common/frxXML.h"
#include "platform/frxCanvas.h"
#include "report/model/frxXMLSerializer.h"
#include "report/views/frxEvaluator.h"

// ---- Enumerations ------------------------------------------------------------------

const TfrxEnumType &frxFormatKindType()
{
    // The names are listed in the order of the TfrxFormatKind values, and a name's index is its
    // ordinal. The object is built once, on first call, as a function-local static.
    static const TfrxEnumType t{QStringLiteral("TfrxFormatKind"),
                                {QStringLiteral("fkText"), QStringLiteral("fkNumeric"),
                                 QStringLiteral("fkDateTime"), QStringLiteral("fkBoolean")}};
    return t;
}

const TfrxEnumType &frxHAlignType()
{
    // The names follow the TfrxHAlign declaration order, so the setter's check against haBlock
    // also bounds this list.
    static const TfrxEnumType t{QStringLiteral("TfrxHAlign"),
                                {QStringLiteral("haLeft"), QStringLiteral("haRight"), QStringLiteral("haCenter"),
                                 QStringLiteral("haBlock")}};
    return t;
}

const TfrxEnumType &frxVAlignType()
{
    static const TfrxEnumType t{QStringLiteral("TfrxVAlign"),
                                {QStringLiteral("vaTop"), QStringLiteral("vaBottom"), QStringLiteral("vaCenter")}};
    return t;
}

// ---- The layout objects of reports -----------------------------------------------------

namespace {

// Guards only drawTextMap. Layout work itself runs under each TfrxDrawText's own lock (GraphCS),
// not under this mutex.
QMutex &drawTextLock()
{
    static QMutex m;
    return m;
}

QHash<const TfrxComponent *, TfrxDrawText *> &drawTextMap()
{
    // Maps each report to the layout object registered for it. The map does not own the pointers;
    // frxSetReportDrawText adds and removes them.
    static QHash<const TfrxComponent *, TfrxDrawText *> m;
    return m;
}

// Lines joined with CR LF, one final CR LF removed.
QString withoutFinalBreak(const QString &s)
{
    // For example, "a\r\nb\r\n" becomes "a\r\nb". Only one break is removed, so "a\r\n\r\n"
    // becomes "a\r\n".
    return s.endsWith(QLatin1String("\r\n")) ? s.left(s.size() - 2) : s;
}

// For name GapX and value 3 this appends ` GapX="3"`. The extra 4 characters are the space, the
// '=' and the two quotes. The value is copied unescaped, so callers passing text run it through
// frxStrToXML first.
void appendAttr(QString &r, QStringView name, const QString &value)
{
    // Written in place with one allocation (a memo's text goes out for every row).
    const qsizetype at = r.size();
    // Grows the string once, then writes through a raw pointer, so each attribute costs at most
    // one reallocation.
    r.resize(at + name.size() + value.size() + 4);
    QChar *p = r.data() + at;
    *p++ = u' ';
    p = std::copy(name.begin(), name.end(), p);
    *p++ = u'=';
    *p++ = u'"';
    p = std::copy(value.begin(), value.end(), p);
    *p = u'"';
}

QString boolText(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }

bool isStringValue(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::QString || t == QMetaType::QChar || t == QMetaType::QByteArray;
}

bool isNumberValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: return true;
    default: return false;
    }
}

TDateTime toTDateTime(const QDateTime &d)
{
    return frxQDateTimeToTDateTime(d);
}

// A value as a number; raises EConvertError when it is none.
double valueToFloat(const QVariant &v)
{
    // Numbers come back as they are. Dates become TDateTime serials, and booleans become -1 or 0.
    if (isNumberValue(v))
        return v.toDouble();
    switch (v.typeId()) {
    case QMetaType::QDateTime: return toTDateTime(v.toDateTime());
    case QMetaType::QDate: return toTDateTime(QDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::Bool: return v.toBool() ? -1 : 0;
    default: break;
    }
    // Example: with ',' as the system decimal separator, " 1,5 " is trimmed to "1,5", rewritten to
    // "1.5", and returns 1.5. Infinities and NaN are rejected by the isfinite check.
    if (isStringValue(v)) {
        // A number written with the system decimal separator.
        QString s = v.toString().trimmed();
        const QChar dec = frxFormatSettings().DecimalSeparator;
        if (dec != u'.')
            s.replace(dec, u'.');
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (ok && std::isfinite(d) && !s.isEmpty())
            return d;
    }
    // Reached by any value that is neither a number, date, boolean nor a parseable string, for
    // example an invalid QVariant.
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
}

TDateTime valueToDateTime(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime: return toTDateTime(v.toDateTime());
    case QMetaType::QDate: return toTDateTime(QDateTime(v.toDate(), QTime(0, 0)));
    // A bare time becomes a fraction of a day: 12:00 is 43200000 / 86400000 = 0.5.
    case QMetaType::QTime: return double(v.toTime().msecsSinceStartOfDay()) / 86400000.0;
    default: break;
    }
    if (isNumberValue(v))
        return v.toDouble();
    if (isStringValue(v)) {
        const QString s = v.toString().trimmed();
        // Tries ISO first, then the system locale's short date-time, then its short date taken at
        // midnight. The first valid result wins.
        QDateTime d = QDateTime::fromString(s, Qt::ISODate);
        if (!d.isValid())
            d = QLocale::system().toDateTime(s, QLocale::ShortFormat);
        if (!d.isValid()) {
            const QDate dd = QLocale::system().toDate(s, QLocale::ShortFormat);
            if (dd.isValid())
                d = QDateTime(dd, QTime(0, 0));
        }
        if (d.isValid())
            return toTDateTime(d);
    }
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(v.toString()));
}

// A condition's value counts as true.
bool isTrueValue(const QVariant &v)
{
    // Invalid and null values are false. A string counts only when it is "True" in any case, so
    // "1" or "yes" as text are false, while the number 1 is true.
    if (!v.isValid() || v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumberValue(v))
        return v.toDouble() != 0;
    if (isStringValue(v))
        return v.toString().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    return false;
}

bool startsAt(const QString &s, int i, const QString &what)
{
    // Compares from position i onward. A position past the end leaves an empty view, which only
    // starts with an empty `what`.
    return QStringView(s).mid(i).startsWith(what);
}

// Replaces every occurrence of `marker` (any case) by `by`; true when one was found.
bool replaceMarker(QString &s, QLatin1StringView marker, const QString &by)
{
    bool found = false;
    qsizetype i = 0;
    // The search goes on after the inserted text, so a replacement that itself contains the marker
    // is not replaced again.
    while ((i = s.indexOf(marker, i, Qt::CaseInsensitive)) >= 0) {
        s.replace(i, marker.size(), by);
        i += by.size();
        found = true;
    }
    return found;
}

// Whether a line holds "#]", the end of every macro ExtractMacros replaces. A
// macro never spans lines, so a text without one is left as it stands
// without being joined and searched.
bool holdsMacroEnd(const TfrxWideStrings &Lines)
{
    // A cheap scan with no allocation, run before ExtractMacros joins the lines into one string.
    for (int i = 0; i < Lines.Count(); ++i) {
        const QString &l = Lines.ItemText(i);
        const QChar *p = l.constData();
        for (qsizetype k = 0, n = l.size(); k + 1 < n; ++k)
            if (p[k] == u'#' && p[k + 1] == u']')
                return true;
    }
    return false;
}

} // namespace

// What text objects use of the report object (frxMemoViewReport.cpp).
void frxMemoPublishReportValue(TfrxComponent *Report, const QVariant &Value);
bool frxMemoFindReportStyle(TfrxComponent *Report, const QString &Name, TColor &Color, const TFont *&Font,
                            const TfrxFrame *&Frame);
void frxMemoAddReportPart();
// The report a view is in, as Report() finds it (frxViews.cpp).
TfrxComponent *frxViewReport(const TfrxComponent *View);

namespace {

TfrxMemoDataHost *dataHost(TfrxExpressionEvaluator *e)
{
    // Asked for every memo of every row, of the same evaluator.
    thread_local TfrxExpressionEvaluator *lastEval = nullptr;
    // Caches the last dynamic_cast per thread, so the cast runs only when a different evaluator
    // pointer appears. A null evaluator returns null and leaves the cache untouched.
    thread_local TfrxMemoDataHost *lastHost = nullptr;
    if (!e)
        return nullptr;
    if (e != lastEval) {
        lastHost = dynamic_cast<TfrxMemoDataHost *>(e);
        lastEval = e;
    }
    return lastHost;
}

} // namespace

// A null report is ignored. A null DrawText unregisters the report, so later lookups fall back to
// the global layout object.
void frxSetReportDrawText(const TfrxComponent *Report, TfrxDrawText *DrawText)
{
    if (!Report)
        return;
    QMutexLocker l(&drawTextLock());
    if (DrawText)
        drawTextMap().insert(Report, DrawText);
    else
        drawTextMap().remove(Report);
}

// Falls back to the global layout object when the report is null or has none registered. The map
// mutex is held only for the lookup.
TfrxDrawText &frxReportDrawText(const TfrxComponent *Report)
{
    if (Report) {
        QMutexLocker l(&drawTextLock());
        if (TfrxDrawText *d = drawTextMap().value(Report, nullptr))
            return *d;
    }
    return frxDrawText();
}

// ---- TfrxFormat --------------------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxFormat, TfrxCollectionItem)

void TfrxFormat::DeclareProperties(TfrxDeclare<TfrxFormat> &d)
{
    d.Str("DecimalSeparator", &TfrxFormat::DecimalSeparator,
          [](TfrxFormat &f, const QString &v) { f.DecimalSeparator = v; });
    d.Str("ThousandSeparator", &TfrxFormat::ThousandSeparator,
          [](TfrxFormat &f, const QString &v) { f.ThousandSeparator = v; });
    d.Str("FormatStr", &TfrxFormat::FormatStr, [](TfrxFormat &f, const QString &v) { f.FormatStr = v; });
    // Ordinals past fkBoolean, for example from a damaged file, are ignored and the previous Kind
    // stays.
    d.Ord("Kind", &TfrxFormat::Kind, [](TfrxFormat &f, TfrxFormatKind k) {
         if (unsigned(k) <= unsigned(fkBoolean))
             f.Kind = k;
     }).Enum(frxFormatKindType()).Default(fkText);
}

void TfrxFormat::Assign(const TfrxPersistent *Source)
{
    // Does nothing when Source is not a TfrxFormat.
    if (const TfrxFormat *s = frx_cast<TfrxFormat>(Source)) {
        DecimalSeparator = s->DecimalSeparator;
        ThousandSeparator = s->ThousandSeparator;
        FormatStr = s->FormatStr;
        Kind = s->Kind;
    }
}

// The first letter picks the kind and the rest becomes FormatStr. For example, "N%2.2f" gives
// fkNumeric with "%2.2f", and "D dd.mm.yyyy" gives fkDateTime. An unknown letter keeps fkText but
// is still cut off.
void frxParseInlineFormat(const QString &FormatText, TfrxFormat &Format)
{
    Format = TfrxFormat();
    Format.Kind = fkText;
    if (FormatText.isEmpty())
        return;
    QString text = FormatText;
    switch (text.at(0).unicode()) {
    case u'N':
    case u'n': Format.Kind = fkNumeric; break;
    case u'D':
    case u'd':
    case u'T':
    case u't': Format.Kind = fkDateTime; break;
    case u'B':
    case u'b': Format.Kind = fkBoolean; break;
    default: break;
    }
    if (Format.Kind == fkNumeric) {
        const QString original = text;
        // Each of ',', '-' and '.' found after the kind letter becomes the DecimalSeparator and is
        // rewritten to '.' in the format, checked in that order. For example, "N%2,2f" gives
        // separator ',' and FormatStr "%2.2f".
        for (QChar sep : {QChar(u','), QChar(u'-'), QChar(u'.')}) {
            if (original.indexOf(sep, 1) >= 0) {
                Format.DecimalSeparator = sep;
                text = text.left(1) + text.mid(1).replace(sep, u'.');
            }
        }
    }
    Format.FormatStr = text.mid(1);
}

QString frxFormatValue(const QVariant &Value, const TfrxFormat *Format)
{
    if (!Value.isValid() || Value.isNull())
        return QString();
    // A null Format means plain text, which is why the fkNumeric branch can dereference Format
    // without a check.
    const TfrxFormatKind kind = Format ? Format->Kind : fkText;
    try {
        switch (kind) {
        case fkNumeric: {
            const QString &fs = Format->FormatStr;
            const double v = valueToFloat(Value);
            QString r;
            // A picture format (holding '#' or starting with '0') goes to FormatFloat. Formats
            // with 'd' or 'u' get the value rounded to an integer. Any other format, such as
            // "%2.2f", gets the double.
            if (fs.contains(u'#') || fs.startsWith(u'0')) {
                r = FormatFloat(fs, v);
            } else if (fs.contains(u'd') || fs.contains(u'u')) {
                const double iv = std::nearbyint(v);
                // Rounded values outside the 32-bit int range throw, so the value falls back to
                // its plain text below.
                if (!(iv >= double(std::numeric_limits<std::int32_t>::min())
                      && iv <= double(std::numeric_limits<std::int32_t>::max())))
                    throw EConvertError(QStringLiteral("Integer overflow"));
                r = ::Format(fs, {int(iv)});
            } else {
                r = ::Format(fs, {v});
            }
            const TFormatSettings &sys = frxFormatSettings();
            qsizetype decPos = -1;
            // The decimal position is found before the thousands separators are replaced, because
            // the new thousands separator may equal the system decimal one. Example: system
            // '.'/',', format ','/'.', r "1,234.50": decPos 5, then "1.234.50", then r[5] gives
            // "1.234,50".
            if (Format->DecimalSeparator.size() == 1 && Format->DecimalSeparator.at(0) != sys.DecimalSeparator)
                decPos = r.lastIndexOf(sys.DecimalSeparator);
            if (Format->ThousandSeparator.size() == 1 && Format->ThousandSeparator.at(0) != sys.ThousandSeparator)
                r.replace(sys.ThousandSeparator, Format->ThousandSeparator.at(0));
            if (decPos >= 0)
                r[decPos] = Format->DecimalSeparator.at(0);
            return r;
        }
        case fkDateTime: return FormatDateTime(Format->FormatStr, valueToDateTime(Value));
        case fkBoolean: {
            const QString &fs = Format->FormatStr;
            // FormatStr "Yes,No" prints "Yes" for true and "No" for false. Without a comma, true
            // prints an empty text and false prints the whole FormatStr.
            const qsizetype comma = fs.indexOf(u',');
            const QString yes = comma >= 0 ? fs.left(comma) : QString();
            const QString no = comma >= 0 ? fs.mid(comma + 1) : fs;
            // Only booleans and non-zero numbers count as true here; every string is false.
            const bool isTrue = Value.typeId() == QMetaType::Bool ? Value.toBool()
                                                                   : (isNumberValue(Value) && Value.toDouble() != 0);
            return isTrue ? yes : no;
        }
        case fkText: break;
        }
    } catch (const std::exception &) {
        // A format that does not suit the value: its plain text.
    }
    return frxVariantToText(Value);
}

namespace {

// frxFindDelimited for delimiters of one character each (the usual "[" and "]").
int findDelimitedChar(const QString &S, int Start, char16_t Open, char16_t Close)
{
    // Expects S[Start] to be Open, as frxFindDelimited has checked. Delimiters inside single- or
    // double-quoted runs are skipped.
    const char16_t *p = reinterpret_cast<const char16_t *>(S.constData());
    const int n = int(S.size());
    const bool same = Open == Close;
    int depth = 1;
    bool sq = false, dq = false;
    for (int i = Start + 1; i < n; ++i) {
        const char16_t c = p[i];
        if (c == u'\'' && !dq) {
            sq = !sq;
            continue;
        }
        if (c == u'"' && !sq) {
            dq = !dq;
            continue;
        }
        if (sq || dq)
            continue;
        // Distinct delimiters nest, so "[a[b]c]" from 0 returns 6. When Open equals Close, the
        // first Close after Start ends the search.
        if (!same && c == Open)
            ++depth;
        else if (c == Close && --depth == 0)
            return i;
    }
    return -1;
}

} // namespace

// Returns the index of the last character of the matching Close, or -1 when Start does not hold
// Open or nothing closes. For example, Open "<%" and Close "%>" in "<%x%>" return 4.
int frxFindDelimited(const QString &S, int Start, const QString &Open, const QString &Close)
{
    if (Open.isEmpty() || Close.isEmpty() || Start < 0 || !startsAt(S, Start, Open))
        return -1;
    // Single-character delimiters take the faster path, which compares code units without building
    // views.
    if (Open.size() == 1 && Close.size() == 1)
        return findDelimitedChar(S, Start, Open.front().unicode(), Close.front().unicode());
    const bool same = Open == Close;
    const int n = int(S.size());
    int depth = 1;
    bool sq = false, dq = false;
    int i = Start + int(Open.size());
    while (i < n) {
        const QChar c = S.at(i);
        if (c == u'\'' && !dq) {
            sq = !sq;
            ++i;
            continue;
        }
        if (c == u'"' && !sq) {
            dq = !dq;
            ++i;
            continue;
        }
        if (!sq && !dq) {
            if (!same && startsAt(S, i, Open)) {
                ++depth;
                i += int(Open.size());
                continue;
            }
            if (startsAt(S, i, Close)) {
                if (--depth == 0)
                    return i + int(Close.size()) - 1;
                i += int(Close.size());
                continue;
            }
        }
        ++i;
    }
    return -1;
}

// ---- TfrxHighlight ---------------------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxHighlight, TfrxCollectionItem)

void TfrxHighlight::DeclareProperties(TfrxDeclare<TfrxHighlight> &d)
{
    // Active is only a design-time preview switch and is never stored.
    d.Bool("Active", [](const TfrxHighlight &h) { return h.Active; },
           [](TfrxHighlight &h, bool v) { h.Active = v; })
        .Stored([](const TfrxHighlight &) { return false; });
    d.Bool("ApplyFont", [](const TfrxHighlight &h) { return h.ApplyFont; },
           [](TfrxHighlight &h, bool v) { h.ApplyFont = v; })
        .Default(true);
    d.Bool("ApplyFill", [](const TfrxHighlight &h) { return h.ApplyFill; },
           [](TfrxHighlight &h, bool v) { h.ApplyFill = v; })
        .Default(true);
    d.Bool("ApplyFrame", [](const TfrxHighlight &h) { return h.ApplyFrame; },
           [](TfrxHighlight &h, bool v) { h.ApplyFrame = v; })
        .Default(false);
    d.Object("Font", &TfrxHighlight::Font);
    // Color is derived from the brush fill, so only the Fill object is stored.
    d.Color("Color", &TfrxHighlight::Color, &TfrxHighlight::SetColor).Stored([](const TfrxHighlight &) {
        return false;
    });
    d.Str("Condition", [](const TfrxHighlight &h) { return h.Condition; },
          [](TfrxHighlight &h, const QString &v) { h.Condition = v; });
    d.Ord("FillType", &TfrxHighlight::FillType, &TfrxHighlight::SetFillType).Enum(frxFillTypeType());
    d.Object("Fill", &TfrxHighlight::Fill);
    d.Object("Frame", &TfrxHighlight::Frame);
    d.Bool("Visible", [](const TfrxHighlight &h) { return h.Visible; },
           [](TfrxHighlight &h, bool v) { h.Visible = v; })
        .Default(true);
}

// A new highlight defaults to red 10-point Arial at 96 ppi with a brush fill.
TfrxHighlight::TfrxHighlight()
    : FFont(std::make_unique<TFont>()), FFill(frxCreateFill(ftBrush)), FFrame(std::make_unique<TfrxFrame>())
{
    FFont->SetName(QStringLiteral("Arial"));
    FFont->SetSize(10);
    FFont->SetColor(clRed);
    FFont->SetCharset(frxCharset);
    FFont->SetPixelsPerInch(96);
}

TfrxHighlight::~TfrxHighlight() = default;

void TfrxHighlight::Assign(const TfrxPersistent *Source)
{
    const TfrxHighlight *s = frx_cast<TfrxHighlight>(Source);
    // Self-assignment is skipped, since SetFill would otherwise recreate the fill it copies from.
    if (!s || s == this)
        return;
    ApplyFont = s->ApplyFont;
    ApplyFill = s->ApplyFill;
    ApplyFrame = s->ApplyFrame;
    Condition = s->Condition;
    Visible = s->Visible;
    FFont->Assign(s->FFont.get());
    SetFill(s->FFill.get());
    FFrame->Assign(s->FFrame.get());
}

void TfrxHighlight::SetFill(const TfrxCustomFill *v)
{
    if (!v)
        return;
    // The fill kind is switched first, so Assign copies between fills of the same kind.
    SetFillType(frxGetFillType(v));
    FFill->Assign(v);
}

void TfrxHighlight::SetFillType(TfrxFillType v)
{
    // Out-of-range kinds are ignored. When the kind is unchanged, the existing fill and its
    // settings stay; otherwise a new default fill of the new kind replaces it.
    if (unsigned(v) > unsigned(ftGlass) || (FFill && frxGetFillType(FFill.get()) == v))
        return;
    FFill = frxCreateFill(v);
}

TColor TfrxHighlight::Color() const
{
    // Only a brush fill has a colour. Other fills report clNone, and SetColor leaves them
    // unchanged.
    if (const TfrxBrushFill *b = frx_cast<TfrxBrushFill>(FFill.get()))
        return b->BackColor();
    return clNone;
}

void TfrxHighlight::SetColor(TColor v)
{
    if (TfrxBrushFill *b = frx_cast<TfrxBrushFill>(FFill.get()))
        b->SetBackColor(v);
}

// ---- TfrxCustomMemoView: properties ---------------------------------------------------------

FRX_IMPLEMENT_ABSTRACT_COMPONENT(TfrxCustomMemoView, TfrxStretcheable)

void TfrxCustomMemoView::DeclareProperties(TfrxDeclare<TfrxCustomMemoView> &d)
{
    using M = TfrxCustomMemoView;
    d.Bool("FirstParaBreak", &M::FirstParaBreak, &M::SetFirstParaBreak).Default(false);
    d.Bool("LastParaBreak", &M::LastParaBreak, &M::SetLastParaBreak).Default(false);
    frxDeclareViewCursor(d);
    frxDeclareViewTagStr(d);
    frxDeclareViewURL(d);
    // The whole text; the serializer writes it as "Text" (or "x"/"u") itself.
    d.Str("Text", &M::Text, &M::SetText, TfrxPropKind::WideStringList)
        .Lines([](const M &m) -> const TfrxWideStrings & { return m.Memo(); });
}

namespace {

// Whether `s` is the ASCII text `t` exactly (a stored default, asked of
// every object written or copied).
template <std::size_t N>
inline bool isAsciiText(const QString &s, const char (&t)[N])
{
    // N counts the terminating NUL, so "[,]" (N = 4) is compared over its 3 characters.
    if (s.size() != qsizetype(N - 1))
        return false;
    const QChar *d = s.constData();
    for (std::size_t i = 0; i + 1 < N; ++i)
        if (d[i].unicode() != char16_t(static_cast<unsigned char>(t[i])))
            return false;
    return true;
}

// The published properties shared by TfrxMemoView and TfrxSysMemoView, in
// the order of the full set; `sys` leaves out those of the full set only.
template <class C>
void declareMemoProps(TfrxDeclare<C> &d, bool sys)
{
    // Properties are declared in the order of the full set. Each Default or Stored rule leaves
    // values equal to the default out of the written object.
    d.Bool("AutoWidth", [](const C &m) { return m.AutoWidth(); }, [](C &m, bool v) { m.SetAutoWidth(v); })
        .Default(false);
    if (!sys) {
        d.Bool("AllowExpressions", [](const C &m) { return m.AllowExpressions(); },
               [](C &m, bool v) { m.SetAllowExpressions(v); })
            .Default(true);
        d.Bool("AllowHTMLTags", [](const C &m) { return m.AllowHTMLTags(); },
               [](C &m, bool v) { m.SetAllowHTMLTags(v); })
            .Default(false);
        d.Ord("BrushStyle", [](const C &m) { return m.BrushStyle(); },
              [](C &m, TBrushStyle v) { m.SetBrushStyle(v); })
            .Enum(frxBrushStyleType())
            .Stored([](const C &) { return false; });
    }
    d.Float("CharSpacing", [](const C &m) { return m.CharSpacing(); }, [](C &m, double v) { m.SetCharSpacing(v); })
        .Stored([](const C &m) { return m.CharSpacing() != 0; });
    if (!sys) {
        d.Bool("Clipped", [](const C &m) { return m.Clipped(); }, [](C &m, bool v) { m.SetClipped(v); })
            .Default(true);
        frxDeclareViewColor(d);
        frxDeclareViewDataField(d);
        frxDeclareViewDataSetName(d);
        frxDeclareViewDataSet(d);
    }
    // A single format is stored as DisplayFormat. Two or more go out as the nested Formats
    // collection (WriteNestedProperties), never both.
    d.Object("DisplayFormat", [](const C &m) { return m.DisplayFormat(); })
        .Stored([](const C &m) { return m.Formats().Count() == 1; });
    if (!sys) {
        d.Str("ExpressionDelimiters", [](const C &m) -> const QString & { return m.ExpressionDelimiters(); },
              [](C &m, const QString &v) { m.SetExpressionDelimiters(v); })
            .Stored([](const C &m) { return !isAsciiText(m.ExpressionDelimiters(), "[,]"); });
        d.Ref("FlowTo", [](const C &m) { return m.FlowTo(); },
              [](C &m, TfrxComponent *v) { m.SetFlowTo(frx_cast<TfrxCustomMemoView>(v)); },
              &TfrxCustomMemoView::StaticClassInfo, QStringLiteral("TfrxCustomMemoView"));
    }
    d.Object("Font", [](const C &m) { return m.Font(); }).Stored([](const C &m) { return m.IsFontStored(); });
    frxDeclareViewFrame(d);
    frxDeclareViewFillType(d);
    frxDeclareViewFill(d);
    d.Float("GapX", [](const C &m) { return m.GapX(); }, [](C &m, double v) { m.SetGapX(v); })
        .Stored([](const C &m) { return m.GapX() != 2; });
    d.Float("GapY", [](const C &m) { return m.GapY(); }, [](C &m, double v) { m.SetGapY(v); })
        .Stored([](const C &m) { return m.GapY() != 1; });
    d.Ord("HAlign", [](const C &m) { return m.HAlign(); },
          [](C &m, TfrxHAlign v) {
              // Out-of-range ordinals are dropped, as for Kind.
              if (unsigned(v) <= unsigned(haBlock))
                  m.SetHAlign(v);
          })
        .Enum(frxHAlignType())
        .Default(haLeft);
    d.Bool("HideZeros", [](const C &m) { return m.HideZeros(); }, [](C &m, bool v) { m.SetHideZeros(v); })
        .Default(false);
    // A lone highlight with a blank condition has no effect, so it is not written.
    d.Object("Highlight", [](const C &m) { return m.Highlight(); }).Stored([](const C &m) {
        return m.Highlights().Count() == 1 && !m.Highlights().Items(0)->Condition.trimmed().isEmpty();
    });
    if (!sys)
        d.Float("LineSpacing", [](const C &m) { return m.LineSpacing(); },
                [](C &m, double v) { m.SetLineSpacing(v); })
            .Stored([](const C &m) { return m.LineSpacing() != 2; });
    // Memo and Text are two names for the same text and line list.
    d.Str("Memo", [](const C &m) { return m.Text(); }, [](C &m, const QString &v) { m.SetText(v); },
          TfrxPropKind::WideStringList)
        .Lines([](const C &m) -> const TfrxWideStrings & { return m.Memo(); });
    if (!sys)
        d.Float("ParagraphGap", [](const C &m) { return m.ParagraphGap(); },
                [](C &m, double v) { m.SetParagraphGap(v); })
            .Stored([](const C &m) { return m.ParagraphGap() != 0; });
    d.Bool("ParentFont", [](const C &m) { return m.ParentFont(); }, [](C &m, bool v) { m.SetParentFont(v); })
        .Default(true);
    d.Ord("Rotation", [](const C &m) { return m.Rotation(); }, [](C &m, int v) { m.SetRotation(v); })
        .Default(0);
    d.Bool("RTLReading", [](const C &m) { return m.RTLReading(); }, [](C &m, bool v) { m.SetRTLReading(v); })
        .Default(false);
    d.Str("Style", [](const C &m) -> const QString & { return m.Style(); },
          [](C &m, const QString &v) { m.SetStyle(v); });
    d.Bool("SuppressRepeated", [](const C &m) { return m.SuppressRepeated(); },
           [](C &m, bool v) { m.SetSuppressRepeated(v); })
        .Default(false);
    if (!sys) {
        d.Bool("Underlines", [](const C &m) { return m.Underlines(); }, [](C &m, bool v) { m.SetUnderlines(v); })
            .Default(false);
        d.Bool("UseDefaultCharset", [](const C &m) { return m.UseDefaultCharset(); },
               [](C &m, bool v) { m.SetUseDefaultCharset(v); })
            .Default(false);
        d.Bool("WordBreak", [](const C &m) { return m.WordBreak(); }, [](C &m, bool v) { m.SetWordBreak(v); })
            .Default(false);
    }
    d.Bool("WordWrap", [](const C &m) { return m.WordWrap(); }, [](C &m, bool v) { m.SetWordWrap(v); })
        .Default(true);
    if (!sys)
        d.Bool("Wysiwyg", [](const C &m) { return m.Wysiwyg(); }, [](C &m, bool v) { m.SetWysiwyg(v); })
            .Default(true);
    d.Ord("VAlign", [](const C &m) { return m.VAlign(); },
          [](C &m, TfrxVAlign v) {
              if (unsigned(v) <= unsigned(vaCenter))
                  m.SetVAlign(v);
          })
        .Enum(frxVAlignType())
        .Default(vaTop);
}

} // namespace

FRX_IMPLEMENT_COMPONENT(TfrxMemoView, TfrxCustomMemoView)

void TfrxMemoView::DeclareProperties(TfrxDeclare<TfrxMemoView> &d) { declareMemoProps(d, false); }

FRX_IMPLEMENT_COMPONENT(TfrxSysMemoView, TfrxCustomMemoView)

void TfrxSysMemoView::DeclareProperties(TfrxDeclare<TfrxSysMemoView> &d) { declareMemoProps(d, true); }

QString TfrxSysMemoView::GetDescription() const { return frxResources().Get(QStringLiteral("obSysText")); }

// TfrxCustomMemoView is registered too, so FlowTo references typed by the abstract class can be
// resolved.
void frxRegisterMemoClasses()
{
    TfrxClassRegistry &r = TfrxClassRegistry::Instance();
    r.Register(TfrxMemoView::StaticClassInfo());
    r.Register(TfrxCustomMemoView::StaticClassInfo());
    r.Register(TfrxSysMemoView::StaticClassInfo());
    r.Register(TfrxHighlight::StaticClassInfo());
    frxMemoAddReportPart();
}

// ---- What printing keeps from row to row ---------------------------------------------------

namespace {

// One bracketed expression as it is evaluated: the expression without an
// inline format written after its first " #" (a format holding ")" is part
// of the expression), that format, or one of the macros left in the text
// for the page to fill.
struct TParsedExpr
{
    // TotalPages# and CopyName# are filled in at draw time by ExtractMacros, not evaluated per
    // row.
    enum TMacro : std::uint8_t { mNone, mTotalPages, mCopyName };
    QString Expr;
    std::unique_ptr<TfrxFormat> Format; // the inline format, when there is one
    TMacro Macro = mNone;
};

// Example: "Sum #n%2.2f" finds '#' at 4 after a space, so Expr is "Sum" and the inline format is
// "n%2.2f". "a#b" has no space before the '#' and no format. "f(x #n)" keeps the whole text as the
// expression.
void parseExpr(const QString &Expr, TParsedExpr &P)
{
    P.Expr = Expr;
    P.Format.reset();
    P.Macro = TParsedExpr::mNone;
    // The first " #" (found by its "#": most expressions have none).
    qsizetype hash = -1;
    for (qsizetype at = Expr.indexOf(u'#'); at >= 0; at = Expr.indexOf(u'#', at + 1))
        if (at > 0 && Expr.at(at - 1) == u' ') {
            hash = at - 1;
            break;
        }
    if (hash >= 0) {
        const QString ft = Expr.mid(hash + 2);
        if (!ft.contains(u')')) {
            P.Expr = Expr.left(hash);
            P.Format = std::make_unique<TfrxFormat>();
            frxParseInlineFormat(ft, *P.Format);
        }
    }
    const QString &e = P.Expr;
    // The length check rejects most expressions before the case-insensitive compare.
    if (e.size() == 11 && e.compare(QLatin1StringView("TOTALPAGES#"), Qt::CaseInsensitive) == 0)
        P.Macro = TParsedExpr::mTotalPages;
    else if (e.size() == 9 && e.compare(QLatin1StringView("COPYNAME#"), Qt::CaseInsensitive) == 0)
        P.Macro = TParsedExpr::mCopyName;
}

// Whether a text holds CR, LF or U+2028 (one pass).
bool holdsLineBreak(const QString &s)
{
    // U+2028 is the Unicode line separator and is treated like CR and LF.
    for (const QChar c : s)
        if (c.unicode() == u'\r' || c.unicode() == u'\n' || c.unicode() == 0x2028)
            return true;
    return false;
}

} // namespace

struct TfrxCustomMemoView::TPrintCache
{
    // The one design line (and the delimiters) the parts were taken from.
    QString Line;
    QString Delimiters;
    bool Valid = false;
    // Each expression with the text before it (a range of Line); the text
    // after the last one starts at TailFrom. No parts: nothing to expand.
    struct TPart
    {
        qsizetype LiteralFrom = 0;
        qsizetype LiteralLength = 0;
        TParsedExpr Expr;
    };
    std::vector<TPart> Parts;
    qsizetype TailFrom = 0;
    // The list of printed lines, kept between rows so that a row's text
    // does not need a list of its own (the design list is shared while
    // printing, and changing it would copy it).
    TfrxWideStrings Spare;

    // Diff's attributes before the text (Head, the view's first) and after
    // it (Tail); FirstParaBreak takes LastParaBreak, which is cleared.
    static void DiffParts(const TfrxCustomMemoView &M, const TfrxComponent *AComponent, QString &Head,
                          QString &Tail);

    // The text of an expression's value under the format (its inline
    // format, when it has one); the value becomes the memo's Value.
    static QString Evaluate(TfrxCustomMemoView &M, const TParsedExpr &P, const TfrxFormat *Format,
                            TfrxExpressionEvaluator *Eval)
    {
        // An inline format wins over the memo's format for this expression.
        const TfrxFormat *fmt = P.Format ? P.Format.get() : Format;
        switch (P.Macro) {
        // A macro's value is its bracketed text again, so the printed text keeps the macro for
        // ExtractMacros to replace when the page is drawn.
        case TParsedExpr::mTotalPages: M.FValue = QStringLiteral("[TotalPages#]"); break;
        case TParsedExpr::mCopyName: M.FValue = QStringLiteral("[CopyName#]"); break;
        case TParsedExpr::mNone: M.FValue = Eval ? Eval->Calc(P.Expr) : QVariant(); break;
        }
        // Only numeric zeros are hidden; a string "0" is printed.
        if (M.FHideZeros && !isStringValue(M.FValue) && M.IsZeroNumber(M.FValue))
            return QString();
        return M.FormatData(M.FValue, fmt);
    }

    // Takes Text apart into Parts (each expression between Delimiters with
    // the text before it); the text after the last one starts at the
    // result. No parts when the delimiters are unusable or none is found.
    static qsizetype Split(const QString &Text, const QString &Delimiters, std::vector<TPart> &Parts);

    // Text with its parts' expressions replaced by their values' texts; null
    // when there are no parts or no evaluator.
    static QString Expand(TfrxCustomMemoView &M, const QString &Text, const std::vector<TPart> &Parts,
                          qsizetype TailFrom, TfrxExpressionEvaluator *Eval);
};

// ---- TfrxCustomMemoView: life -----------------------------------------------------------

TfrxCustomMemoView::TfrxCustomMemoView(TfrxComponent *AOwner) : TfrxStretcheable(AOwner)
{
    // Drops csDefaultDiff and adds csHandlesNestedProperties, matching the memo's own Diff and its
    // nested Formats and Highlights.
    TfrxComponentStyles s = ComponentStyle();
    s &= TfrxComponentStyles(~frxBit(csDefaultDiff));
    s |= TfrxComponentStyles(frxBit(csHandlesNestedProperties));
    SetComponentStyle(s);
}

// The link to FlowTo is left to the component's own end: it notifies every
// linked object. Removing it here would also remove the link a memo flowing
// back into this one needs to hear of its end (a FlowTo cycle).
TfrxCustomMemoView::~TfrxCustomMemoView() = default;

QString TfrxCustomMemoView::GetDescription() const { return frxResources().Get(QStringLiteral("obText")); }

void TfrxCustomMemoView::SetFlowTo(TfrxCustomMemoView *v)
{
    if (v == FFlowTo)
        return;
    // The old link stays (see the destructor): the old target may still flow
    // into this memo; a link without a reference only brings a notification
    // that changes nothing.
    FFlowTo = v;
    // A memo flowing into itself registers no notification with itself.
    if (FFlowTo && FFlowTo != this)
        FFlowTo->FreeNotification(this);
}

void TfrxCustomMemoView::Notification(TfrxComponent *AComponent, TfrxOperation Operation)
{
    TfrxStretcheable::Notification(AComponent, Operation);
    // Clears the link when the target goes away, so GetData never follows a removed memo.
    if (Operation == opRemove && AComponent && AComponent == FFlowTo)
        FFlowTo = nullptr;
}

TfrxFormat *TfrxCustomMemoView::DisplayFormat() const
{
    // Asking for the display format creates it when the collection is empty, even through a const
    // memo.
    auto &f = const_cast<TfrxFormatCollection &>(FFormats);
    if (f.Count() == 0)
        f.Add();
    return f.Items(0);
}

TfrxHighlight *TfrxCustomMemoView::Highlight() const
{
    // Asking for the first highlight creates it when there is none.
    auto &h = const_cast<TfrxHighlightCollection &>(FHighlights);
    if (h.Count() == 0)
        h.Add();
    return h.Items(0);
}

bool TfrxCustomMemoView::IsFlowToCycle() const
{
    // Example: A → B → A is a cycle because A is seeded into `seen`; A → B → C ends at null and is
    // not.
    QSet<const TfrxCustomMemoView *> seen;
    seen.insert(this);
    for (const TfrxCustomMemoView *m = FFlowTo; m; m = m->FFlowTo) {
        if (seen.contains(m))
            return true;
        seen.insert(m);
    }
    return false;
}

// ---- Nested elements ------------------------------------------------------------------------

namespace {

QByteArray collectionToBytes(TfrxCollection &c)
{
    // Writes one XML object per line, each ended by LF, for the binary Formats and Highlights
    // streams.
    TfrxXMLSerializer s;
    QByteArray r;
    for (int i = 0; i < c.Count(); ++i) {
        r += s.ObjToXML(c.Items(i)).toUtf8();
        r += '\n';
    }
    return r;
}

void collectionFromBytes(TfrxCollection &c, const QByteArray &bytes)
{
    // Clears first, so reading replaces the items; blank lines create no item.
    c.Clear();
    TfrxXMLSerializer s;
    for (const QByteArray &line : bytes.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty())
            s.XMLToObj(text, c.Add());
    }
}

} // namespace

void TfrxCustomMemoView::DefineProperties(TfrxFiler &Filer)
{
    TfrxStretcheable::DefineProperties(Filer);
    // Binary streams are written only for two or more items; a single item goes out as
    // DisplayFormat or Highlight.
    Filer.DefineBinary(
        QStringLiteral("Formats"), [this](const QByteArray &b) { collectionFromBytes(FFormats, b); },
        [this] { return collectionToBytes(FFormats); }, FFormats.Count() > 1);
    Filer.DefineBinary(
        QStringLiteral("Highlights"), [this](const QByteArray &b) { collectionFromBytes(FHighlights, b); },
        [this] { return collectionToBytes(FHighlights); }, FHighlights.Count() > 1);
}

void TfrxCustomMemoView::WriteNestedProperties(TfrxXMLItem *Item)
{
    if (FFormats.Count() > 1)
        frxWriteCollection(&FFormats, QStringLiteral("Formats"), Item, this);
    if (FHighlights.Count() > 1)
        frxWriteCollection(&FHighlights, QStringLiteral("Highlights"), Item, this);
}

bool TfrxCustomMemoView::ReadNestedProperty(TfrxXMLItem *Item)
{
    if (!Item)
        return false;
    if (Item->Name().compare(QLatin1String("Formats"), Qt::CaseInsensitive) == 0) {
        // Clearing first keeps the default item that DisplayFormat may have created from surviving
        // next to the read ones.
        FFormats.Clear();
        frxReadCollection(&FFormats, Item, this);
        return true;
    }
    if (Item->Name().compare(QLatin1String("Highlights"), Qt::CaseInsensitive) == 0) {
        FHighlights.Clear();
        frxReadCollection(&FHighlights, Item, this);
        return true;
    }
    return false;
}

// ---- Geometry of the text -------------------------------------------------------------------

void TfrxCustomMemoView::BeginDraw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX,
                                   double OffsetY)
{
    TfrxStretcheable::BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    const TfrxFrame *f = Frame();
    const double w = f->Width();
    // Insets the text by the scaled gap and half the frame line. Example: FX 100, ScaleX 1, GapX
    // 2, left frame width 3 gives 100 + 2 + round((3 - 1) / 2) = 103. Right and bottom get +1 so
    // those edges are exclusive, as SetDimensions expects.
    FTextLeft = FX + frxRound(ScaleX * FGapX) + (f->HasSide(ftLeft) ? frxRound((ScaleX * w - 1) / 2) : 0);
    FTextTop = FY + frxRound(ScaleY * FGapY) + (f->HasSide(ftTop) ? frxRound((ScaleY * w - 1) / 2) : 0);
    FTextRight = FX1 - frxRound(ScaleX * FGapX) - (f->HasSide(ftRight) ? frxRound(ScaleX * w / 2) : 0) + 1;
    FTextBottom = FY1 - frxRound(ScaleY * FGapY) - (f->HasSide(ftBottom) ? frxRound(ScaleY * w / 2) : 0) + 1;
}

double TfrxCustomMemoView::AdjustCalcHeight() const
{
    const TfrxFrame *f = Frame();
    const double w = f->Width();
    // Report units, no scale. Example: GapY 1, top and bottom frame width 1, no shadow gives 2 + 0
    // + 0.5 = 2.5 added to the text height.
    double r = 2 * FGapY;
    if (f->HasSide(ftTop))
        r += (w - 1) / 2;
    if (f->HasSide(ftBottom))
        r += w / 2;
    if (f->DropShadow())
        r += f->ShadowWidth();
    return r;
}

double TfrxCustomMemoView::AdjustCalcWidth() const
{
    const TfrxFrame *f = Frame();
    const double w = f->Width();
    double r = 2 * FGapX;
    if (f->HasSide(ftLeft))
        r += (w - 1) / 2;
    if (f->HasSide(ftRight))
        r += w / 2;
    if (f->DropShadow())
        r += f->ShadowWidth();
    return r;
}

TfrxDrawText &TfrxCustomMemoView::DrawTextObject() const { return frxReportDrawText(Report()); }

void TfrxCustomMemoView::SetupLayout(TfrxDrawText &dt) const
{
    // The set-up calls run in the order the layout object expects: font, then options, then gaps.
    dt.SetUseDefaultCharset(FUseDefaultCharset);
    dt.SetFont(*Font());
    dt.SetOptions(FWordWrap, FAllowHTMLTags, FRotation, FWysiwyg, FClipped, FWordBreak, FRTLReading);
    dt.SetGaps(FLineSpacing, FCharSpacing, FParagraphGap);
}

void TfrxCustomMemoView::SetDrawParams(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX,
                                       double OffsetY, const QStringList *Lines)
{
    TfrxDrawText &dt = DrawTextObject();
    // The lock is recursive, so callers that already hold it (Draw, WrapText, DrawPart) can call
    // this.
    TfrxDrawTextLock lock(dt);
    // Given lines, such as the design-time field placeholder, replace the memo's own text for this
    // layout only.
    const QStringList lines = Lines ? *Lines : FMemo.ToStringList();
    SetupLayout(dt);

    // The text is measured in a 10000-pixel box, then the width is set. Example: old width 100 and
    // new width 60 move Left by 40 for haRight and by 20 for haCenter, keeping the right edge or
    // centre fixed.
    if (!IsDesigning() && FAutoWidth) {
        const QRect big(0, 0, 10000, 10000);
        dt.SetDimensions(1, 1, 1, big, big);
        dt.SetText(lines);
        const double oldWidth = Width();
        SetWidth(dt.CalcWidth() + AdjustCalcWidth());
        if (FHAlign == haRight)
            SetLeft(Left() + oldWidth - Width());
        else if (FHAlign == haCenter)
            SetLeft(Left() + (oldWidth - Width()) / 2);
        if (Parent())
            Parent()->AlignChildren();
    }

    // The first BeginDraw gives the device rectangle; the second overwrites the geometry fields
    // with report units for the original rectangle.
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    const QRect device(FTextLeft, FTextTop, FTextRight - FTextLeft, FTextBottom - FTextTop);
    BeginDraw(Canvas, 1, 1, 0, 0);
    const QRect original(FTextLeft, FTextTop, FTextRight - FTextLeft, FTextBottom - FTextTop);
    if (!IsPrinting())
        FPrintScale = 1;
    dt.SetDimensions(ScaleX, ScaleY, FPrintScale, original, device);
    dt.SetText(lines);
    dt.SetParaBreaks(FFirstParaBreak, FLastParaBreak);
}

// ---- Drawing ---------------------------------------------------------------------------------

QString TfrxCustomMemoView::DesignFieldText() const
{
    // Example: data set Customers and field Name give [Customers."Name"].
    return u'[' + DataSetName() + QLatin1String(".\"") + DataField() + QLatin1String("\"]");
}

void TfrxCustomMemoView::Draw(TfrxCanvas *Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    TfrxDrawText &dt = DrawTextObject();
    dt.SetUseDefaultCharset(FUseDefaultCharset);
    QStringList designLines;
    const QStringList *lines = nullptr;
    if (!IsDesigning()) {
        // While printing or previewing, the page macros are replaced before the layout sees the
        // text.
        ExtractMacros();
    } else if (IsDataField()) {
        designLines << DesignFieldText();
        lines = &designLines;
    }

    TfrxDrawTextLock lock(dt);
    SetDrawParams(Canvas, ScaleX, ScaleY, OffsetX, OffsetY, lines);
    TfrxStretcheable::Draw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);

    if (FUnderlines && FRotation == 0 && Canvas) {
        TfrxCanvasPen pen;
        pen.Color = Frame()->Color();
        pen.Width = FFrameWidth;
        pen.Style = TfrxPenStyle::Solid;
        pen.Mode = TfrxPenMode::Copy;
        Canvas->SetPen(pen);
        // Rule lines are spaced one text line apart and stop at the bottom edge. Example:
        // LineHeight 15, ScaleY 1, GapY 1, LineSpacing 2 puts the first line at FY + 15 + 0. Steps
        // under one pixel draw nothing.
        const double step = dt.LineHeight() * ScaleY;
        if (step >= 1) {
            double y = FY + step + (FGapY - FLineSpacing + 1) * ScaleY;
            while (y < FY1) {
                const int iy = frxRound(y);
                Canvas->MoveTo(FX, iy);
                Canvas->LineTo(FX1, iy);
                y += step;
            }
        }
    }
    if (Canvas)
        dt.DrawText(Canvas, FHAlign, FVAlign);
}

void TfrxCustomMemoView::ExtractMacros()
{
    // Does nothing without expressions, or when no line holds "#]".
    if (!FAllowExpressions || !holdsMacroEnd(FMemo))
        return;
    QString s = FMemo.Text();
    bool changed = replaceMarker(s, QLatin1StringView("[TOTALPAGES#]"), QString::number(FTotalPages));
    if (s.contains(QLatin1StringView("[COPYNAME#]"), Qt::CaseInsensitive)) {
        QString name;
        if (TfrxMemoDataHost *host = dataHost(Evaluator())) {
            QVariant v;
            // The copy's name is the global variable CopyName followed by the copy number, for
            // example CopyName2. When it is missing, the macro becomes empty.
            if (host->GlobalVariable(QStringLiteral("CopyName") + QString::number(FCopyNo), v))
                name = frxVariantToText(v);
        }
        // replaceMarker runs before `|| changed`, so it always replaces even when the total-pages
        // marker already changed the text.
        changed = replaceMarker(s, QLatin1StringView("[COPYNAME#]"), name) || changed;
    }
    if (changed)
        FMemo.SetText(s);
}

QString TfrxCustomMemoView::GetComponentText()
{
    QString s = withoutFinalBreak(FMemo.Text());
    if (FAllowExpressions) {
        // Only the first "[TOTALPAGES]" (no '#', 12 characters) is replaced.
        const qsizetype i = s.indexOf(QLatin1StringView("[TOTALPAGES]"), 0, Qt::CaseInsensitive);
        if (i >= 0)
            s.replace(i, 12, QString::number(FTotalPages));
    }
    return s;
}

QString TfrxCustomMemoView::WrapText(bool WrapWords)
{
    TfrxDrawText &dt = DrawTextObject();
    TfrxDrawTextLock lock(dt);
    SetDrawParams(nullptr, 1, 1, 0, 0);
    if (WrapWords)
        return dt.GetWrappedText();
    // Without word wrap, the whole memo text is returned with its formatting tags removed.
    return dt.DeleteTags(FMemo.Text());
}

// ---- Measuring ---------------------------------------------------------------------------------

double TfrxCustomMemoView::CalcHeight()
{
    TfrxDrawText &dt = DrawTextObject();
    TfrxDrawTextLock lock(dt);
    SetupLayout(dt);
    // An auto-width memo is measured in a large box so that its lines do not wrap at the current
    // width.
    if (FAutoWidth) {
        const QRect big(0, 0, 10000, 10000);
        dt.SetDimensions(1, 1, 1, big, big);
    } else {
        BeginDraw(nullptr, 1, 1, 0, 0);
        const QRect r(FTextLeft, FTextTop, FTextRight - FTextLeft, FTextBottom - FTextTop);
        dt.SetDimensions(1, 1, 1, r, r);
    }
    dt.SetText(FMemo.ToStringList());
    // Adds the gaps and frame, then rounds to a whole report unit.
    return std::nearbyint(dt.CalcHeight() + AdjustCalcHeight());
}

double TfrxCustomMemoView::CalcWidth()
{
    TfrxDrawText &dt = DrawTextObject();
    TfrxDrawTextLock lock(dt);
    SetupLayout(dt);
    const QRect big(0, 0, 10000, 10000);
    dt.SetDimensions(1, 1, 1, big, big);
    dt.SetText(FMemo.ToStringList());
    return std::nearbyint(dt.CalcWidth() + AdjustCalcWidth());
}

// ---- Splitting ------------------------------------------------------------------------------------

void TfrxCustomMemoView::InitPart()
{
    // Starts a split: the whole text is still to place, and no paragraph breaks carry over yet.
    FPartMemo = FMemo.Text();
    FFirstParaBreak = false;
    FLastParaBreak = false;
    FPartStalled = false;
}

double TfrxCustomMemoView::DrawPart()
{
    TfrxDrawText &dt = DrawTextObject();
    TfrxDrawTextLock lock(dt);
    FMemo.SetText(FPartMemo);
    SetDrawParams(nullptr, 1, 1, 0, 0);
    bool paraBreak = false;
    // `rest` is the text that did not fit. With text left and no line placed, the part placed
    // nothing.
    QString rest = dt.GetOutBoundsText(paraBreak);
    const bool nothingPlaced = !rest.isEmpty() && dt.LineCount() == 0;
    double unused;
    // Example: LineHeight 14.6 and adjust 2.5 give a temporary height of 15 + 3 + 2 = 20, enough
    // for one line.
    if (nothingPlaced && FPartStalled) {
        // The previous part placed nothing either: this part starts on a
        // fresh page that is lower than one line. Place one line anyway so
        // that the split always progresses.
        const double oldHeight = Height();
        SetHeight(std::ceil(dt.LineHeight()) + std::ceil(AdjustCalcHeight()) + 2);
        SetDrawParams(nullptr, 1, 1, 0, 0);
        rest = dt.GetOutBoundsText(paraBreak);
        if (dt.LineCount() == 0) {
            rest.clear(); // no line fits at all: place everything
            paraBreak = false;
            dt.SetText(FMemo.ToStringList());
        }
        // A small positive value rather than 0, which the other branch would turn into the whole
        // height.
        unused = 0.0001;
        SetHeight(oldHeight);
        FPartStalled = false;
    } else {
        FPartStalled = nothingPlaced;
        unused = dt.UnusedSpace();
        // No unused space is reported as the whole height.
        if (unused == 0)
            unused = Height();
    }
    FPartMemo = rest;
    // The memo keeps only what fits; FLastParaBreak tells whether the rest starts a new paragraph.
    FMemo.SetText(dt.GetInBoundsText());
    FLastParaBreak = paraBreak;
    return unused;
}

// ---- Printing -----------------------------------------------------------------------------------------

void TfrxCustomMemoView::BeforePrint()
{
    TfrxStretcheable::BeforePrint();
    // A data-field memo is refilled every row, so only other memos save their design text.
    // FDesignSaved allows RestoreDesignState and the line-list swap.
    if (!IsDataField())
        FTempMemo = FMemo;
    FDesignSaved = true;
}

bool TfrxCustomMemoView::IsZeroNumber(const QVariant &v) const
{
    return v.isValid() && !v.isNull() && isNumberValue(v) && v.toDouble() == 0;
}

void TfrxCustomMemoView::GetData()
{
    try {
        TfrxStretcheable::GetData();
        if (FFormats.Count() == 0)
            FFormats.Add();
        TfrxExpressionEvaluator *eval = Evaluator();
        TfrxMemoDataHost *host = dataHost(eval);

        if (IsDataField()) {
            TfrxComponent *ds = DataSet();
            if (eval && eval->IsBlobField(ds, DataField())) {
                const QByteArray bytes = eval->BlobData(ds, DataField());
                // Bytes starting FF FE are read as UTF-16 after the mark; an odd trailing byte is
                // dropped by the halving. Other bytes are decoded as local 8-bit text.
                if (bytes.startsWith("\xFF\xFE"))
                    FMemo.SetText(QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                                     (bytes.size() - 2) / 2));
                else
                    FMemo.SetText(QString::fromLocal8Bit(bytes));
            } else {
                FValue = host ? host->FieldValue(ds, DataField()) : QVariant();
                QString text;
                // A non-text format formats the raw value; otherwise the data host's display text
                // is used.
                if (FFormats.Items(0)->Kind != fkText)
                    text = FormatData(FValue);
                else
                    text = host ? host->FieldDisplayText(ds, DataField()) : frxVariantToText(FValue);
                if (FHideZeros && !isStringValue(FValue) && IsZeroNumber(FValue))
                    text.clear();
                FMemo.SetText(text);
            }
        } else if (FAllowExpressions) {
            ExpandExpressions(eval);
        }

        // The value is published after the text is built, so highlight conditions evaluated next
        // can see it.
        frxMemoPublishReportValue(frxViewReport(this), FValue);
        if (host)
            host->SetLocalValue(FValue);

        ApplyHighlights();

        if (FSuppressRepeated) {
            const QString t = FMemo.Text();
            // The first row stores its text. Later rows with the same text as the previous stored
            // one print empty.
            if (FLastValue.isNull() || !FLastValue.isValid() || FLastValue.toString() != t)
                FLastValue = t;
            else
                FMemo.Clear();
        }

        // This memo keeps what fits, and the rest becomes the FlowTo memo's text with expressions
        // off so it is not evaluated again. Cycles are skipped.
        if (FFlowTo && !IsFlowToCycle()) {
            InitPart();
            DrawPart();
            FFlowTo->SetText(FPartMemo);
            FFlowTo->SetAllowExpressions(false);
        }
    } catch (...) {
        // The design state comes back even when evaluation fails.
        RestoreDesignState(true);
        // Rethrows after restoring the design text and appearance for the caller.
        throw;
    }
}

namespace {

// The delimiters of expressions in "open,close" (each cut to 255
// characters); false when there are none to find.
bool splitDelimiters(const QString &Delimiters, QString &Open, QString &Close)
{
    static const QString kUsual = QStringLiteral("[,]"), kOpen = QStringLiteral("["), kClose = QStringLiteral("]");
    // The usual "[,]" skips the search. "<%,%>" gives "<%" and "%>". No comma, a leading comma, or
    // nothing after it means there are no expressions.
    if (Delimiters == kUsual) {
        Open = kOpen;
        Close = kClose;
        return true;
    }
    const qsizetype comma = Delimiters.indexOf(u',');
    if (comma <= 0)
        return false;
    Open = Delimiters.left(std::min<qsizetype>(comma, 255));
    Close = Delimiters.mid(comma + 1, 255);
    return !Open.isEmpty() && !Close.isEmpty();
}

} // namespace

void TfrxCustomMemoView::ExpandExpressions(TfrxExpressionEvaluator *Eval)
{
    // A memo of one line (the usual case) is expanded without joining and
    // splitting its lines, from its line taken apart once: the line stays
    // the same from row to row.
    const bool oneLine = FMemo.Count() == 1;
    if (oneLine) {
        if (!FPrintCache)
            FPrintCache = std::make_unique<TPrintCache>();
        TPrintCache &c = *FPrintCache;
        const QString &line = FMemo.ItemText(0);
        if (!c.Valid || !frxSameText(c.Line, line) || !frxSameText(c.Delimiters, FExpressionDelimiters)) {
            // Marked invalid while Split runs, so an exception there does not leave stale parts
            // marked valid for the next row.
            c.Valid = false;
            c.Line = line;
            c.Delimiters = FExpressionDelimiters;
            c.TailFrom = TPrintCache::Split(line, FExpressionDelimiters, c.Parts);
            c.Valid = true;
        }
        const QString out = TPrintCache::Expand(*this, line, c.Parts, c.TailFrom, Eval);
        // A null result means nothing to expand, and the line stays as written.
        if (out.isNull())
            return;
        // A value with line breaks needs the text split into several lines, so the whole list is
        // rebuilt.
        if (holdsLineBreak(out)) {
            FMemo.SetText(out + QStringLiteral("\r\n"));
        } else if (FDesignSaved) {
            // The printed line goes into the kept list, which then changes
            // places with the design list; RestoreDesignState keeps it again.
            TfrxWideStrings &spare = c.Spare;
            // The kept list is shaped to one line. The line's object is carried over, and the swap
            // leaves the design list in `spare` untouched.
            if (spare.Count() != 1) {
                spare.Clear();
                spare.Add(QString());
            }
            spare.Put(0, out);
            spare.PutObject(0, FMemo.GetObject(0));
            std::swap(FMemo, spare);
        } else {
            // Outside a print cycle there is no saved design text to swap with, so the line is
            // overwritten in place.
            FMemo.Put(0, out);
        }
        return;
    }

    // Several lines are split afresh each time; no cache is kept for them.
    if (!Eval)
        return;
    const QString text = FMemo.Text();
    std::vector<TPrintCache::TPart> parts;
    const qsizetype tail = TPrintCache::Split(text, FExpressionDelimiters, parts);
    const QString out = TPrintCache::Expand(*this, text, parts, tail, Eval);
    if (!out.isNull())
        FMemo.SetText(out);
}

qsizetype TfrxCustomMemoView::TPrintCache::Split(const QString &Text, const QString &Delimiters,
                                                 std::vector<TPart> &Parts)
{
    // Example: "Total: [Sum] EUR" with "[,]" gives one part (literal 0..7, expression "Sum") and
    // returns 12, where the tail " EUR" starts. No delimiter found returns 0, so the whole text is
    // tail.
    Parts.clear();
    QString open, close;
    if (!splitDelimiters(Delimiters, open, close))
        return 0;
    const int n = int(Text.size());
    int i = 0;
    while (i < n) {
        const qsizetype at = Text.indexOf(open, i);
        if (at < 0)
            break;
        const int end = frxFindDelimited(Text, int(at), open, close);
        // An unclosed delimiter ends the search; everything from `i` on is kept as tail.
        if (end < 0)
            break; // an unclosed delimiter: the rest stays as it is
        TPart &part = Parts.emplace_back();
        part.LiteralFrom = i;
        part.LiteralLength = at - i;
        parseExpr(Text.mid(at + open.size(), end - int(close.size()) + 1 - int(at + open.size())), part.Expr);
        i = end + 1;
    }
    return i;
}

QString TfrxCustomMemoView::TPrintCache::Expand(TfrxCustomMemoView &M, const QString &Text,
                                                const std::vector<TPart> &Parts, qsizetype TailFrom,
                                                TfrxExpressionEvaluator *Eval)
{
    // Relies on at least one item in FFormats, which GetData adds before expanding.
    if (Parts.empty() || !Eval)
        return QString();
    // A text that is one expression (the usual "[DS."Field"]") takes the
    // value's text as it is: out stays empty until something is put before it.
    QString out;
    int fi = 0;
    for (const TPart &part : Parts) {
        if (part.LiteralLength > 0) {
            if (out.isNull())
                out.reserve(Text.size());
            out.append(QStringView(Text).mid(part.LiteralFrom, part.LiteralLength));
        }
        out += Evaluate(M, part.Expr, M.FFormats.Items(fi), Eval);
        // Each expression takes the next format; the last one is reused. Example: three
        // expressions and two formats use formats 0, 1, 1.
        if (fi < M.FFormats.Count() - 1)
            ++fi;
    }
    if (out.isNull())
        out = QStringLiteral(""); // an empty value gives an empty text, as before
    out.append(QStringView(Text).mid(TailFrom));
    return out;
}

QString TfrxCustomMemoView::CalcAndFormat(const QString &Expr, const TfrxFormat *Format)
{
    return CalcAndFormat(Expr, Format, Evaluator());
}

QString TfrxCustomMemoView::CalcAndFormat(const QString &Expr, const TfrxFormat *Format,
                                          TfrxExpressionEvaluator *Eval)
{
    TParsedExpr parsed;
    parseExpr(Expr, parsed);
    // Uses the same parsing and formatting as printed expressions, so the inline format and
    // HideZeros apply here too.
    return TPrintCache::Evaluate(*this, parsed, Format, Eval);
}

QString TfrxCustomMemoView::FormatData(const QVariant &Value, const TfrxFormat *Format) const
{
    // A null Format means the memo's first format; with none, the value prints as plain text.
    if (!Format)
        Format = FFormats.Count() > 0 ? FFormats.Items(0) : nullptr;
    return frxFormatValue(Value, Format);
}

void TfrxCustomMemoView::ApplyHighlights()
{
    if (FHighlights.Count() == 0)
        return;
    TfrxExpressionEvaluator *eval = Evaluator();
    if (!eval)
        return;
    // The first highlight whose non-blank condition is true is applied, and the rest are skipped.
    for (int i = 0; i < FHighlights.Count(); ++i) {
        TfrxHighlight *h = FHighlights.Items(i);
        if (h->Condition.trimmed().isEmpty())
            continue;
        if (!isTrueValue(eval->Calc(h->Condition)))
            continue;
        // The original fill, font, frame and visibility are saved only once per print, so a later
        // row does not save a highlighted state as the original.
        if (!FHighlightActivated) {
            FTempFill = Fill()->Clone();
            FTempFont = std::make_unique<TFont>(*Font());
            FTempFrame = std::make_unique<TfrxFrame>();
            FTempFrame->Assign(Frame());
            FTempVisible = Visible();
            FTempParentFont = ParentFont();
            FHighlightActivated = true;
        }
        ApplyHighlight(h);
        break;
    }
}

void TfrxCustomMemoView::ApplyHighlight(const TfrxHighlight *AHighlight)
{
    if (!AHighlight)
        return;
    if (AHighlight->ApplyFont)
        SetFont(AHighlight->Font());
    if (AHighlight->ApplyFill)
        SetFill(AHighlight->Fill());
    if (AHighlight->ApplyFrame)
        SetFrame(AHighlight->Frame());
    // Visibility is always applied; font, fill and frame only as the highlight asks.
    SetVisible(AHighlight->Visible);
}

void TfrxCustomMemoView::ApplyPreviewHighlight()
{
    // In the designer, only the first highlight is previewed, and only while Active.
    if (FHighlights.Count() > 0 && FHighlights.Items(0)->Active)
        ApplyHighlight(FHighlights.Items(0));
}

void TfrxCustomMemoView::ApplyStyle(const TColor *Color, const TFont *AFont, const TfrxFrame *AFrame)
{
    if (Color)
        SetColor(*Color);
    if (AFont)
        SetFont(AFont);
    if (AFrame)
        SetFrame(AFrame);
}

void TfrxCustomMemoView::SetStyle(const QString &v)
{
    // The name is stored even when the report has no such style.
    frxAssignText(FStyle, v);
    // No style name means no style, even where the report has an unnamed one.
    if (v.isEmpty())
        return;
    TColor color = clNone;
    const TFont *font = nullptr;
    const TfrxFrame *frame = nullptr;
    // Null parts returned for the style are skipped by ApplyStyle.
    if (frxMemoFindReportStyle(Report(), v, color, font, frame))
        ApplyStyle(&color, font, frame);
}

void TfrxCustomMemoView::RestoreDesignState(bool Appearance)
{
    if (FDesignSaved) {
        // A data-field memo is refilled every row, so its text is not restored.
        if (!IsDataField()) {
            if (FPrintCache)
                FPrintCache->Spare = std::move(FMemo); // the printed lines' list, for the next row
            FMemo = FTempMemo;
        }
        SetTagStr(FTempTag);
        Hyperlink()->Value = FTempHyperlink;
    }
    // Restores only when a highlight changed the look; the saved copies are then released.
    if (Appearance && FHighlightActivated) {
        if (FTempFill)
            SetFill(FTempFill.get());
        if (FTempFont) {
            SetFont(FTempFont.get());
            SetParentFont(FTempParentFont);
        }
        if (FTempFrame)
            SetFrame(FTempFrame.get());
        SetVisible(FTempVisible);
        FTempFill.reset();
        FTempFont.reset();
        FTempFrame.reset();
        FHighlightActivated = false;
    }
}

void TfrxCustomMemoView::AfterPrint()
{
    RestoreDesignState(true);
    // Clears the flag last, so the restore above still sees the saved design text.
    FDesignSaved = false;
    TfrxStretcheable::AfterPrint();
}

// ---- Prepared pages -------------------------------------------------------------------------------------

void TfrxCustomMemoView::TPrintCache::DiffParts(const TfrxCustomMemoView &M, const TfrxComponent *AComponent,
                                                 QString &Head, QString &Tail)
{
    Head = M.TfrxStretcheable::Diff(AComponent);
    // Attributes are compared with AComponent when it is a memo, and otherwise with a fresh
    // default memo. Only values that differ are written, with this memo's value.
    const TfrxCustomMemoView *m = frx_cast<TfrxCustomMemoView>(AComponent);
    std::unique_ptr<TfrxMemoView> fresh;
    if (!m) {
        fresh = std::make_unique<TfrxMemoView>(nullptr);
        m = fresh.get();
    }
    auto floatAttr = [](QString &r, const char *name, double a, double b) {
        if (FloatDiff(a, b))
            appendAttr(r, QString::fromLatin1(name), frxFloatToXML(b));
    };
    QString &r = Head;
    if (m->FAutoWidth != M.FAutoWidth)
        appendAttr(r, QStringLiteral("AutoWidth"), boolText(M.FAutoWidth));
    floatAttr(r, "CharSpacing", m->FCharSpacing, M.FCharSpacing);
    floatAttr(r, "GapX", m->FGapX, M.FGapX);
    floatAttr(r, "GapY", m->FGapY, M.FGapY);
    if (m->FHAlign != M.FHAlign)
        appendAttr(r, QStringLiteral("HAlign"), QString::number(int(M.FHAlign)));
    floatAttr(r, "LineSpacing", m->FLineSpacing, M.FLineSpacing);
    if (m->FUseDefaultCharset != M.FUseDefaultCharset)
        appendAttr(r, QStringLiteral("UseDefaultCharset"), boolText(M.FUseDefaultCharset));
    // The text ("u") goes between Head and Tail.
    QString &t = Tail;
    floatAttr(t, "ParagraphGap", m->FParagraphGap, M.FParagraphGap);
    if (m->FRotation != M.FRotation)
        appendAttr(t, QStringLiteral("Rotation"), QString::number(M.FRotation));
    if (m->FRTLReading != M.FRTLReading)
        appendAttr(t, QStringLiteral("RTLReading"), boolText(M.FRTLReading));
    if (m->FUnderlines != M.FUnderlines)
        appendAttr(t, QStringLiteral("Underlines"), boolText(M.FUnderlines));
    if (m->FVAlign != M.FVAlign)
        appendAttr(t, QStringLiteral("VAlign"), QString::number(int(M.FVAlign)));
    if (m->FWordWrap != M.FWordWrap)
        appendAttr(t, QStringLiteral("WordWrap"), boolText(M.FWordWrap));
    // DisplayFormat attributes are written only for a single format, matching DisplayFormat's
    // Stored rule.
    if (M.FFormats.Count() == 1) {
        const TfrxFormat *f = M.FFormats.Items(0);
        static const TfrxFormat def;
        const TfrxFormat *rf = m->FFormats.Count() > 0 ? m->FFormats.Items(0) : &def;
        if (rf->Kind != f->Kind)
            appendAttr(t, QStringLiteral("DisplayFormat.Kind"), QString::number(int(f->Kind)));
        if (rf->DecimalSeparator != f->DecimalSeparator)
            appendAttr(t, QStringLiteral("DisplayFormat.DecimalSeparator"), frxStrToXML(f->DecimalSeparator));
        if (rf->ThousandSeparator != f->ThousandSeparator)
            appendAttr(t, QStringLiteral("DisplayFormat.ThousandSeparator"), frxStrToXML(f->ThousandSeparator));
        if (rf->FormatStr != f->FormatStr)
            appendAttr(t, QStringLiteral("DisplayFormat.FormatStr"), frxStrToXML(f->FormatStr));
    }
    if (M.FFirstParaBreak)
        appendAttr(t, QStringLiteral("FirstParaBreak"), QStringLiteral("1"));
    if (M.FLastParaBreak)
        appendAttr(t, QStringLiteral("LastParaBreak"), QStringLiteral("1"));
    // The paragraph-break fields are assigned through a const reference, so they are mutable. The
    // next part of a split memo starts with this part's last break.
    M.FFirstParaBreak = M.FLastParaBreak;
    M.FLastParaBreak = false;
}

QString TfrxCustomMemoView::Diff(const TfrxComponent *AComponent) const
{
    QString r, tail;
    // The text attribute `u` goes between Head and Tail.
    TPrintCache::DiffParts(*this, AComponent, r, tail);
    // One line (the usual case) is the text without its final line break.
    appendAttr(r, QStringLiteral("u"),
               frxStrToXML(FMemo.Count() == 1 ? FMemo.ItemText(0) : withoutFinalBreak(FMemo.Text())));
    r += tail;
    return r;
}

void TfrxCustomMemoView::DiffUtf8(const TfrxComponent *AComponent, QByteArray &Out) const
{
    QString head, tail;
    TPrintCache::DiffParts(*this, AComponent, head, tail);
    QString joined;
    // Only a multi-line text is joined; one line is referenced without a copy.
    if (FMemo.Count() != 1)
        joined = withoutFinalBreak(FMemo.Text());
    const QString &text = FMemo.Count() == 1 ? FMemo.ItemText(0) : joined;
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();

    // The usual case: only the text differs, and it is ASCII that needs no
    // reference. Written at once, exactly as long as it is.
    if (head.isEmpty() && tail.isEmpty()) {
        // ASCII characters written as they are (not NUL, LF, CR, '"', '&', '<', '>').
        static constexpr auto plain = [] {
            std::array<bool, 128> t{};
            // Code 0 stays false, as do LF, CR, '"', '&', '<' and '>', which need character
            // references in XML.
            for (int c = 1; c < 128; ++c)
                t[size_t(c)] = c != 10 && c != 13 && c != 34 && c != 38 && c != 60 && c != 62;
            return t;
        }();
        const qsizetype at = Out.size();
        // n + 4 bytes cover `u="`, the n characters and the closing quote.
        if (at == 0)
            Out = QByteArray(n + 4, Qt::Uninitialized);
        else
            Out.resize(at + n + 4);
        char *d = Out.data() + at;
        *d++ = 'u';
        *d++ = '=';
        *d++ = '"';
        qsizetype k = 0;
        for (; k < n; ++k) {
            const char16_t c = p[k];
            if (c >= 0x80 || !plain[c])
                break;
            d[k] = char(c);
        }
        if (k == n) {
            d[n] = '"';
            return;
        }
        // A character outside the table sends the text down the general path, after the partial
        // write is undone.
        Out.truncate(at); // the text needs the general way
    }

    // Diff's text trimmed: the blanks before the first attribute (the text's
    // own when nothing comes before it) and after the last one go.
    QStringView h(head), t(tail);
    // The output starts directly with the first attribute, as in the fast path, and has no
    // trailing blanks.
    while (!h.isEmpty() && h.front().isSpace())
        h = h.sliced(1);
    while (!t.isEmpty() && t.back().isSpace())
        t.chop(1);
    if (!h.isEmpty()) {
        frxAppendUtf8(Out, h);
        Out += ' ';
    }
    Out += "u=\"";
    frxAppendStrToXMLUtf8(Out, text);
    Out += '"';
    if (!t.isEmpty())
        frxAppendUtf8(Out, t);
}
