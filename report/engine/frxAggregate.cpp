/*
 * Finds the SUM, MIN, MAX, AVG and COUNT calls in a page's memo expressions and keeps one
 * accumulator per call. AddItems scans data bands, their footers and group footers, and the page
 * footer, column footer and report summary. FindAggregates cuts delimited expressions out of memo
 * text; FindParsed, or the character search in FindIn, locates the calls and follows string-valued
 * report variables; AddItem binds each call to a feeding band and a resetting parent band. During
 * a run AddValue feeds, Reset clears, StartKeep/EndKeep buffer page-footer values, and GetValue
 * answers results.
 */
#include "report/engine/frxAggregate.h"

#include <QSet>

#include <vector>

#include "report/engine/frxScriptValues.h"
#include "report/engine/frxVariables.h"
#include "report/model/frxBands.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/views/frxMemoView.h"
#include "script/fs_iinterpreter.h"
#include "script/fs_ixml.h"

namespace {

// Report variables followed from one memo expression, and the nesting of
// angle-bracket texts searched, are bounded: a variable whose value names
// itself, or a hostile text, ends the search instead of the stack.
constexpr int kMaxDepth = 64;

bool isControlOrSpace(QChar c)
{
    // Every code unit up to and including the space counts, so tab, line feed and every other
    // control character do too.
    return c.unicode() <= 32;
}

// Skipped between words.
bool isSeparator(QChar c)
{
    // Digits are skipped between words so that a number never starts a word, but inside a word
    // they are kept ("Sum2" stays one word). "(" is not listed here; FindIn handles it before this
    // test.
    if (isControlOrSpace(c) || (c >= u'0' && c <= u'9'))
        return true;
    switch (c.unicode()) {
    case u'!': case u'#': case u'$': case u'%': case u'&': case u'*': case u'+': case u',': case u'-':
    case u'.': case u'/': case u'=': case u'[': case u']': case u'^': case u'|': return true;
    default: return false;
    }
}

// Ends a word.
bool isWordEnd(QChar c)
{
    if (isControlOrSpace(c))
        return true;
    switch (c.unicode()) {
    case u'!': case u'#': case u'$': case u'%': case u'&': case u'(': case u'*': case u'+': case u',':
    case u'-': case u'.': case u'/': case u'=': case u'[': case u']': case u'^': case u'|': return true;
    default: return false;
    }
}

bool isAggregateName(QStringView w)
{
    static const char *const names[] = {"SUM", "MIN", "MAX", "AVG", "COUNT"};
    for (const char *n : names)
        if (w.compare(QLatin1StringView(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The partner of every "(" and "<" of a text (its ")" or ">"), -1 when it
// has none; quoted text (up to the next occurrence of the same quote) does
// not count. One pass, so that any text is searched in linear time.
struct TfrxPairs
{
    // One entry per character of the text; only a "(" or "<" that found its partner holds
    // something other than -1.
    std::vector<int> Match;
    explicit TfrxPairs(const QString &t) : Match(std::size_t(t.size()), -1)
    {
        std::vector<int> parens, angles;
        const int n = int(t.size());
        for (int i = 0; i < n; ++i) {
            const QChar c = t.at(i);
            // An unclosed quote ends the scan, so no bracket after it is paired. In "'(' (a)" the
            // quoted "(" is skipped and positions 4 and 6 pair.
            if (c == u'\'' || c == u'"') {
                const qsizetype j = t.indexOf(c, i + 1);
                i = j < 0 ? n : int(j);
            } else if (c == u'(') {
                parens.push_back(i);
            } else if (c == u')' && !parens.empty()) {
                Match[std::size_t(parens.back())] = i;
                parens.pop_back();
            } else if (c == u'<') {
                angles.push_back(i);
            } else if (c == u'>' && !angles.empty()) {
                Match[std::size_t(angles.back())] = i;
                angles.pop_back();
            }
        }
    }
};

// The arguments of a call text "NAME(a, b, c)": split at commas outside
// quotes and nested parentheses, trimmed.
QStringList callArguments(const QString &call)
{
    // Takes the text between the first "(" and the last ")": "COUNT(Band1, '1,2')" gives {"Band1",
    // "'1,2'"}, because the quoted comma does not split.
    QStringList args;
    const qsizetype open = call.indexOf(u'(');
    const qsizetype close = call.lastIndexOf(u')');
    if (open < 0 || close <= open)
        return args;
    const QString inner = call.mid(open + 1, close - open - 1);
    int depth = 0;
    QChar quote;
    int start = 0;
    for (int i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u',' && depth == 0) {
            args << inner.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    const QString last = inner.mid(start).trimmed();
    // "NAME()" answers no arguments, while "NAME(a,)" answers {"a", ""}, so the positions of later
    // arguments are kept.
    if (!last.isEmpty() || !args.isEmpty())
        args << last;
    return args;
}

// The parser gives positions as "line:column" (1-based; a line feed ends
// its line): this turns them into 0-based indexes of the text.
class TfrxLineStarts
{
public:
    explicit TfrxLineStarts(const QString &Text) : FSize(int(Text.size()))
    {
        for (int i = 0; i < FSize; ++i)
            if (Text.at(i) == u'\n')
                FStarts.push_back(i + 1);
    }
    // -1 when the position is none of the text's.
    int Offset(const QString &Pos) const
    {
        const qsizetype colon = Pos.indexOf(u':');
        bool okLine = false, okCol = false;
        const int line = colon < 0 ? 0 : QStringView(Pos).left(colon).toInt(&okLine);
        const int col = colon < 0 ? 0 : QStringView(Pos).mid(colon + 1).toInt(&okCol);
        // A text without a colon, a part that is not a number, a line past the last, or a line or
        // column below 1 answers -1.
        if (!okLine || !okCol || line < 1 || line > int(FStarts.size()) || col < 1)
            return -1;
        const int at = FStarts[std::size_t(line - 1)] + col - 1;
        // Index FSize, just past the last character, is accepted because an argument's end
        // position may fall there.
        return at <= FSize ? at : -1;
    }

private:
    int FSize;
    std::vector<int> FStarts{0};
};

int skipSpaces(const QString &t, int i)
{
    // Answers t.size() when only spaces remain.
    while (i < t.size() && t.at(i).isSpace())
        ++i;
    return i;
}

// The text of a string the parser read ('...' with doubled quotes).
QString unquoted(const QString &s)
{
    // "'it''s'" gives "it's"; any text not wrapped in single quotes comes back unchanged.
    if (s.size() < 2 || s.front() != u'\'' || s.back() != u'\'')
        return s;
    QString t = s.mid(1, s.size() - 2);
    t.replace(QStringLiteral("''"), QStringLiteral("'"));
    return t;
}

bool isFooterKind(const TfrxBand *b)
{
    // Used by AddItem to decide when a scanned footer becomes the parent band of a call.
    return frx_cast<TfrxReportSummary>(b) || frx_cast<TfrxPageFooter>(b) || frx_cast<TfrxFooter>(b) ||
           frx_cast<TfrxGroupFooter>(b);
}

} // namespace

TfrxAggregateFunction frxAggregateFunctionOf(const QString &Name)
{
    // The name is trimmed and compared without case; any name other than SUM, AVG, MIN and MAX,
    // including an unknown one, answers agCount.
    const QString n = Name.trimmed();
    if (n.compare(QLatin1StringView("SUM"), Qt::CaseInsensitive) == 0)
        return agSum;
    if (n.compare(QLatin1StringView("AVG"), Qt::CaseInsensitive) == 0)
        return agAvg;
    if (n.compare(QLatin1StringView("MIN"), Qt::CaseInsensitive) == 0)
        return agMin;
    if (n.compare(QLatin1StringView("MAX"), Qt::CaseInsensitive) == 0)
        return agMax;
    return agCount;
}

// ---- TfrxAggregateItem --------------------------------------------------------------------

void TfrxAggregateItem::ParseName(const QString &Name, TfrxBand *DefaultBand)
{
    // The arguments are split from the call text itself, not from the parser's positions.
    ParseCall(Name, callArguments(Name.trimmed()), DefaultBand);
}

void TfrxAggregateItem::ParseCall(const QString &Name, const QStringList &Args, TfrxBand *DefaultBand)
{
    const QString call = Name.trimmed();
    const qsizetype open = call.indexOf(u'(');
    // The function is named by the text before "(", or by the whole text when there is none.
    FAggregateFunction = frxAggregateFunctionOf(open < 0 ? call : call.left(open));
    QStringList args;
    for (const QString &a : Args)
        args << a.trimmed();
    QString bandName, flags;
    // COUNT has no expression, so its arguments start one place earlier. "SUM(<Qty>, MasterData1,
    // 3)" gives expression "<Qty>", band MasterData1 and flags 3, while "COUNT(MasterData1)" gives
    // band MasterData1 and flags 0.
    if (FAggregateFunction == agCount) {
        bandName = args.value(0);
        flags = args.value(1);
    } else {
        FExpression = args.value(0);
        bandName = args.value(1);
        flags = args.value(2);
    }
    FBand = nullptr;
    // An empty band name, or one that names no band of the report, leaves the default band, which
    // is the data band being scanned.
    if (!bandName.isEmpty() && FReport)
        FBand = frx_cast<TfrxBand>(FReport->FindObject(bandName));
    if (!FBand)
        FBand = DefaultBand;
    // A flags text that is not a number reads as 0; bit 1 counts rows of invisible bands, bit 2
    // keeps the total across partial resets.
    const int f = flags.toInt();
    FCountInvisibleBands = (f & 1) != 0;
    FDontReset = (f & 2) != 0;
    // GetValue by name matches this trimmed call text, so the accumulators are cleared to start
    // fresh.
    FOriginalName = call;
    Reset(true);
}

void TfrxAggregateItem::Combine(Variant &Value, int &Count, const Variant &v) const
{
    // AVG counts only non-null values; every other function counts each row, nulls included. For
    // AVG over 4, null, 6 the count is 2 and the sum is 10.
    if (FAggregateFunction != agAvg || !v.IsNull())
        ++Count;
    // The first value is taken as it is, with no comparison or addition; after that a null adds
    // nothing. COUNT's value stays null because only its count is used.
    if (Value.IsNull()) {
        Value = v;
        return;
    }
    if (v.IsNull())
        return;
    switch (FAggregateFunction) {
    case agSum:
    case agAvg: Value = fsVarAdd(Value, v); break;
    case agMin:
        if (fsVarCompare(v, Value) == TfsCompare::Less)
            Value = v;
        break;
    case agMax:
        if (fsVarCompare(v, Value) == TfsCompare::Greater)
            Value = v;
        break;
    case agCount: break;
    }
}

void TfrxAggregateItem::Calc(int VColumn)
{
    Variant v = Variant::Null();
    if (FReport) {
        // Evaluates with the memo as the report's current object; COUNT evaluates nothing and
        // combines a null.
        FReport->CurObject = FMemoName;
        if (FAggregateFunction != agCount)
            v = frxToVariant(FReport->Calc(FExpression));
    }
    // A boolean becomes 1 or 0, so SUM of a condition counts the rows where it holds.
    if (v.IsBool())
        v = Variant(v.RawBool() ? 1 : 0);

    // Column numbers from 1 up accumulate on their own, apart from the main state and from
    // keeping.
    if (VColumn >= 1) {
        Column &c = FColumns[VColumn];
        Combine(c.Value, c.Count, v);
    } else if (FKeeping) {
        Combine(FTempItemsValue, FTempItemsCount, v);
    } else {
        // The state before this row is saved, so DeleteValue can undo exactly one row.
        FLastCount = FItemsCount;
        FLastValue = FItemsValue;
        Combine(FItemsValue, FItemsCount, v);
    }
}

Variant TfrxAggregateItem::Value(int VColumn) const
{
    Variant v = FItemsValue;
    int count = FItemsCount;
    // Column results are used only once some column has been fed; otherwise the main state
    // answers.
    if (VColumn >= 1 && !FColumns.isEmpty()) {
        const Column c = FColumns.value(VColumn);
        v = c.Value;
        count = c.Count;
    }
    // AVG divides the sum by the count of non-null values (10 / 2 = 5); COUNT answers its count.
    if (FAggregateFunction == agAvg)
        v = count > 0 && !v.IsNull() ? fsVarDivFloat(v, Variant(count)) : Variant::Null();
    else if (FAggregateFunction == agCount)
        v = Variant(count);
    // An empty result answers 0, so MIN over no rows reads 0 rather than null.
    return v.IsNull() ? Variant(0) : v;
}

void TfrxAggregateItem::Reset(bool Full)
{
    // A partial reset leaves a "don't reset" item alone once it holds anything, so its total runs
    // on across groups; a full reset clears it anyway.
    if (!Full && FDontReset && (FItemsCount > 0 || !FColumns.isEmpty()))
        return;
    FItemsCount = 0;
    FItemsValue = Variant::Null();
    FColumns.clear();
}

void TfrxAggregateItem::StartKeep()
{
    // Only items whose parent is a page footer keep; a second StartKeep while keeping does not
    // restart the buffer.
    if (!FIsPageFooter || FKeeping)
        return;
    FKeeping = true;
    FTempItemsCount = 0;
    FTempItemsValue = Variant::Null();
}

void TfrxAggregateItem::EndKeep()
{
    if (!FKeeping)
        return;
    FKeeping = false;
    // The kept rows join the main state as one combined row would, but
    // with their own count.
    int ignored = 0;
    // Combine would count the whole block as one row (or none for a null AVG), so its count is
    // discarded and the kept count added instead: kept SUM rows 2, 3 and 5 add 10 to the value and
    // 3 to the count.
    Combine(FItemsValue, ignored, FTempItemsValue);
    FItemsCount += FTempItemsCount;
    FTempItemsCount = 0;
    FTempItemsValue = Variant::Null();
}

void TfrxAggregateItem::DeleteValue()
{
    // Restores the state saved by the last main-state Calc; columns and kept values are untouched,
    // and a second call restores the same state again.
    FItemsCount = FLastCount;
    FItemsValue = FLastValue;
}

// ---- TfrxAggregateList --------------------------------------------------------------------

void TfrxAggregateList::AddItems(TfrxReportPage *Page)
{
    if (!Page)
        return;
    // Each top-level band is scanned as a data band, along with its sub-bands.
    for (TfrxBand *b : Page->SubBands)
        ScanDataBand(b, 0);
    if (Page->SubBands.isEmpty())
        return;
    // Calls in the page footer, column footer and report summary default to the page's first band
    // as the band that feeds them; a footer the page lacks is passed as null and skipped.
    TfrxBand *first = Page->SubBands.first();
    ScanBand(Page->FindBand<TfrxPageFooter>(), first);
    ScanBand(Page->FindBand<TfrxColumnFooter>(), first);
    ScanBand(Page->FindBand<TfrxReportSummary>(), first);
}

void TfrxAggregateList::ScanDataBand(TfrxBand *DataBand, int Depth)
{
    if (!DataBand || Depth > kMaxDepth)
        return;
    ScanBand(DataBand->Footer, DataBand);
    if (TfrxBand *g = DataBand->Group) {
        // A group with levels has a footer on each level; one without levels uses its own footer.
        const QList<TfrxBand *> chain = g->SubBands.isEmpty() ? QList<TfrxBand *>{g} : g->SubBands;
        for (TfrxBand *level : chain)
            if (level)
                ScanBand(level->Footer, DataBand);
    }
    // A vertical data band is scanned itself too, with its own calls fed by it.
    if (DataBand->Vertical())
        ScanBand(DataBand, DataBand);
    for (TfrxBand *child : DataBand->SubBands)
        ScanDataBand(child, Depth + 1);
}

void TfrxAggregateList::ScanBand(TfrxBand *Band, TfrxBand *DataBand)
{
    // The band and its chain of child bands (a chain never loops: SetChild
    // refuses that; the bound is for safety only).
    int guard = 0;
    for (TfrxBand *b = Band; b && guard < 1000; b = b->Child(), ++guard)
        for (TfrxComponent *c : b->AllObjects())
            if (TfrxCustomMemoView *memo = frx_cast<TfrxCustomMemoView>(c))
                FindAggregates(memo, DataBand, Band);
}

void TfrxAggregateList::FindAggregates(TfrxCustomMemoView *Memo, TfrxBand *DataBand, TfrxBand *ScannedBand)
{
    // The delimiters are given as "open,close", e.g. "[,]"; no comma, an empty opening part or an
    // empty closing part means the memo is not searched.
    if (!Memo->AllowExpressions())
        return;
    const QString &delims = Memo->ExpressionDelimiters();
    const qsizetype comma = delims.indexOf(u',');
    if (comma <= 0)
        return;
    const QString open = delims.left(comma);
    const QString close = delims.mid(comma + 1);
    if (close.isEmpty())
        return;
    const QString text = Memo->Text();
    int i = 0;
    while (i < text.size()) {
        const qsizetype at = text.indexOf(open, i);
        if (at < 0)
            break;
        int end = 0;
        QString expr;
        if (!frxGetBrackedVariableW(text, open, close, int(at), end, expr))
            break;
        // Each expression starts with no variables visited, so a variable used in two expressions
        // of one memo is followed in both.
        FVisited.clear();
        FindIn(expr, Memo, DataBand, ScannedBand, 0);
        // Searching continues after the closing delimiter; a delimiter without its match ends the
        // memo's search.
        i = end + 1;
    }
}

TfrxAggregateList::TfrxAggregateList(TfrxReport *Report) : FReport(Report) {}

TfrxAggregateList::~TfrxAggregateList() = default;
TfrxAggregateList::TfrxAggregateList(TfrxAggregateList &&) noexcept = default;
TfrxAggregateList &TfrxAggregateList::operator=(TfrxAggregateList &&) noexcept = default;

bool TfrxAggregateList::SearchVariable(const QString &Name, TfrxCustomMemoView *Memo, TfrxBand *DataBand,
                                       TfrxBand *ScannedBand, int Depth)
{
    // Answers true for any report variable, even one already visited, so the caller treats the
    // name as handled.
    const TfrxVariable *v = FReport->Variables() ? FReport->Variables()->Find(Name) : nullptr;
    if (!v)
        return false;
    // Each variable once per memo expression: a variable met again (its
    // own value, a loop, or simply a second use) adds nothing new.
    const QString key = v->Name.toCaseFolded();
    if (FVisited.contains(key))
        return true;
    FVisited.insert(key);
    // Only text values can hold calls; other values end the search here.
    if (v->Value.typeId() == QMetaType::QString)
        FindIn(v->Value.toString(), Memo, DataBand, ScannedBand, Depth + 1);
    return true;
}

void TfrxAggregateList::FindIn(const QString &Expr, TfrxCustomMemoView *Memo, TfrxBand *DataBand,
                               TfrxBand *ScannedBand, int Depth)
{
    if (Depth > kMaxDepth || !FReport)
        return;
    // A report variable: its value is searched instead.
    const QString trimmed = Expr.trimmed();
    // An expression that is a whole variable is replaced by that variable's value.
    if (SearchVariable(trimmed, Memo, DataBand, ScannedBand, Depth))
        return;
    TfrxDataSet *ds = nullptr;
    QString field;
    FReport->GetDatasetAndField(trimmed, ds, field);
    // A dataset field reference holds no calls.
    if (ds)
        return;
    // The language's own parser knows its strings, comments and member
    // calls (Obj.Sum(1) is none of ours); a text it cannot read (the
    // expression will fail when evaluated anyway) is searched by characters.
    if (FindParsed(Expr, Memo, DataBand, ScannedBand, Depth))
        return;

    const TfrxPairs pairs(Expr);
    const int n = int(Expr.size());
    int i = 0;
    while (i < n) {
        const QChar c = Expr.at(i);
        // Parentheses and separators are stepped over, so "(1 + SUM(<x>))" is searched like the
        // text inside.
        if (isSeparator(c) || c == u'(' || c == u')') {
            // A parenthesised text is searched like the text around it.
            ++i;
        } else if (c == u'\'' || c == u'"') {
            const qsizetype j = Expr.indexOf(c, i + 1);
            // A quoted text is skipped up to its closing quote, or to the end when the quote is
            // unclosed.
            i = j < 0 ? n : int(j) + 1;
        } else if (c == u'<') {
            // An angle text is searched in turn, one level deeper; without a matching ">" it runs
            // to the end of the expression.
            const int j = pairs.Match[std::size_t(i)];
            const int end = j < 0 ? n : j;
            FindIn(Expr.mid(i + 1, end - i - 1), Memo, DataBand, ScannedBand, Depth + 1);
            i = end + 1;
        } else {
            const int start = i;
            while (i < n && !isWordEnd(Expr.at(i)))
                ++i;
            const QStringView word = QStringView(Expr).mid(start, i - start);
            // The call must follow its name directly: in "1 + SUM(<x>) * 2" the item is
            // "SUM(<x>)", but "SUM (x)" ends the word at the space and is looked up as a variable.
            if (i < n && Expr.at(i) == u'(' && isAggregateName(word)) {
                const int j = pairs.Match[std::size_t(i)];
                if (j < 0) {
                    ++i; // an unclosed call: nothing to accumulate, search on
                    continue;
                }
                AddItem(Expr.mid(start, j - start + 1), nullptr, Memo, DataBand, ScannedBand);
                i = j + 1;
            } else if (!word.isEmpty()) {
                // Any other word may be a report variable whose value holds calls.
                SearchVariable(word.toString(), Memo, DataBand, ScannedBand, Depth);
            } else {
                ++i;
            }
        }
    }
}

bool TfrxAggregateList::FindParsed(const QString &Expr, TfrxCustomMemoView *Memo, TfrxBand *DataBand,
                                   TfrxBand *ScannedBand, int Depth)
{
    // Answers false, and so selects the character search, when no front end is registered, the
    // text does not parse, or its positions do not fit the text.
    TfsLanguageFrontEnd *frontEnd = fsLanguageFrontEnd();
    if (!frontEnd)
        return false;
    // One parser serves the whole list; its language is set again for each expression from the
    // report's script language.
    if (!FParser) {
        FParser = std::make_unique<TfsScript>();
        FParser->ExtendedCharset = true; // as expressions are compiled
    }
    FParser->SyntaxType = TfrxExpressionCache::LanguageName(FReport->ScriptLanguage());
    FParser->ErrorMsg.clear();
    TfsXMLDocument il;
    try {
        if (!frontEnd->MakeExpressionIL(FParser.get(), Expr, il) || !il.Root())
            return false;
    } catch (const EfrxError &) {
        return false;
    }

    // The calls, in the order of the text. A designator whose first name is
    // an aggregate function followed by "(" is a call; its arguments are the
    // expressions after that name. Positions that do not fit the text make
    // the whole expression fall back to the character search.
    const TfrxLineStarts lines(Expr);
    struct Call
    {
        QString Text;
        QStringList Args;
    };
    QList<Call> calls;
    QStringList angleTexts, names;
    // A depth-first walk with its own stack; children are pushed last to first, so they are taken
    // in the order of the text.
    std::vector<const TfsXMLItem *> stack{il.Root()};
    while (!stack.empty()) {
        const TfsXMLItem *it = stack.back();
        stack.pop_back();
        // A designator's first child names it, and its position is where that name starts in the
        // text.
        if (it->Name() == u"dsgn" && it->Count() > 0 && it->Items(0)->Name() == u"node") {
            const QString name = it->Items(0)->Prop(QStringLiteral("text"));
            const int start = lines.Offset(it->Prop(QStringLiteral("pos")));
            const int afterName = start < 0 ? -1 : skipSpaces(Expr, start + int(name.size()));
            // The name must actually stand at that position (compared without case) and be
            // followed by "(", with spaces allowed between them.
            const bool isCall = isAggregateName(name) && afterName >= 0 && afterName < Expr.size() &&
                                QStringView(Expr).mid(start, name.size()).compare(name, Qt::CaseInsensitive) == 0 &&
                                Expr.at(afterName) == u'(';
            if (isCall) {
                Call c;
                int close = skipSpaces(Expr, afterName + 1);
                // Each argument spans its expression child's pos to pos1; the closing ")" is
                // looked for after the last argument, or right after "(" when there are none.
                for (int k = 1; k < it->Count() && it->Items(k)->Name() == u"expr"; ++k) {
                    const int a = lines.Offset(it->Items(k)->Prop(QStringLiteral("pos")));
                    const int b = lines.Offset(it->Items(k)->Prop(QStringLiteral("pos1")));
                    if (a < 0 || b < a)
                        return false;
                    c.Args << Expr.mid(a, b - a).trimmed();
                    close = skipSpaces(Expr, b);
                }
                // A call whose ")" is not where expected makes the whole expression fall back.
                if (close >= Expr.size() || Expr.at(close) != u')')
                    return false;
                c.Text = Expr.mid(start, close - start + 1);
                calls << c;
                continue; // the arguments are the call's own
            }
            // A Get designator with one string-literal argument is taken as an angle-bracket text;
            // its unquoted text is searched later, one level deeper.
            if (name.compare(QLatin1StringView("Get"), Qt::CaseInsensitive) == 0 && it->Count() == 2 &&
                it->Items(1)->Name() == u"expr" && it->Items(1)->Count() == 1 &&
                it->Items(1)->Items(0)->Name() == u"string") {
                // <Text>: the text is searched in turn.
                angleTexts << unquoted(it->Items(1)->Items(0)->Prop(QStringLiteral("text")));
                continue;
            }
            // Other designator names may be report variables; an aggregate name without "(" is not
            // looked up.
            if (!isAggregateName(name))
                names << name;
        }
        for (int k = it->Count() - 1; k >= 0; --k)
            stack.push_back(it->Items(k));
    }
    // Items are added only after the whole walk succeeded, so an expression that falls back part
    // way adds nothing twice.
    for (const Call &c : std::as_const(calls))
        AddItem(c.Text, &c.Args, Memo, DataBand, ScannedBand);
    for (const QString &t : std::as_const(angleTexts))
        FindIn(t, Memo, DataBand, ScannedBand, Depth + 1);
    for (const QString &n : std::as_const(names))
        SearchVariable(n, Memo, DataBand, ScannedBand, Depth);
    return true;
}

void TfrxAggregateList::AddItem(const QString &CallText, const QStringList *Args, TfrxCustomMemoView *Memo,
                                TfrxBand *DataBand, TfrxBand *ScannedBand)
{
    auto item = std::make_unique<TfrxAggregateItem>(FReport);
    // With parsed arguments, the parser's split is used; otherwise the call text is split again.
    if (Args)
        item->ParseCall(CallText, *Args, DataBand);
    else
        item->ParseName(CallText, DataBand);
    TfrxBand *parent = frx_cast<TfrxBand>(Memo->Parent());
    // A footer scanned for a vertical band, or one holding a memo whose band is vertical, becomes
    // the band that resets the item.
    if (ScannedBand && isFooterKind(ScannedBand) && (ScannedBand->Vertical() || (parent && parent->Vertical())))
        parent = ScannedBand;
    item->FParentBand = parent;
    // Decides whether StartKeep buffers this item.
    item->FIsPageFooter = frx_cast<TfrxPageFooter>(parent) != nullptr;
    // Calc makes this memo the current object before evaluating.
    item->FMemoName = Memo->Name();
    FList.push_back(std::move(item));
}

void TfrxAggregateList::AddCellItems(TfrxCustomMemoView *Memo, TfrxBand *DataBand, TfrxBand *ShownIn)
{
    if (Memo && ShownIn)
        FindAggregates(Memo, DataBand, ShownIn);
}

void TfrxAggregateList::AddValue(TfrxBand *Band, int VColumn)
{
    // A null band feeds nothing, and an invisible band feeds only items whose flags include bit 1.
    for (const auto &item : FList)
        if (item->FBand == Band && Band && (Band->Visible() || item->FCountInvisibleBands))
            item->Calc(VColumn);
}

void TfrxAggregateList::DeleteValue(TfrxBand *Band)
{
    // Unlike AddValue, visibility is not checked here.
    for (const auto &item : FList)
        if (item->FBand == Band)
            item->DeleteValue();
}

void TfrxAggregateList::Reset(TfrxBand *ParentBand)
{
    // A partial reset, so items flagged "don't reset" keep their totals; a null ParentBand resets
    // only items with no parent band.
    for (const auto &item : FList)
        if (item->FParentBand == ParentBand)
            item->Reset();
}

void TfrxAggregateList::StartKeep()
{
    for (const auto &item : FList)
        item->StartKeep();
}

void TfrxAggregateList::EndKeep()
{
    for (const auto &item : FList)
        item->EndKeep();
}

void TfrxAggregateList::ClearValues()
{
    for (const auto &item : FList)
        item->Reset(true);
}

bool TfrxAggregateList::GetValue(TfrxBand *ParentBand, int VColumn, Variant &Value, int Flags, TfrxBand *Band,
                                 const QString &Expression, const QString &Name) const
{
    // An unknown function name maps to COUNT, as in parsing, so it can match COUNT items.
    const TfrxAggregateFunction f = frxAggregateFunctionOf(Name);
    const QString expr = Expression.trimmed();
    const bool invisible = (Flags & 1) != 0;
    const bool dontReset = (Flags & 2) != 0;
    for (const auto &item : FList) {
        // The first item that matches the parent band, function, expression (trimmed, without
        // case), both flags and, when Band is given, the feeding band wins.
        if (item->FParentBand == ParentBand && item->FAggregateFunction == f &&
            item->FExpression.trimmed().compare(expr, Qt::CaseInsensitive) == 0 && (!Band || item->FBand == Band) &&
            item->FCountInvisibleBands == invisible && item->FDontReset == dontReset) {
            Value = item->Value(VColumn);
            return true;
        }
    }
    Value = Variant::Null();
    return false;
}

bool TfrxAggregateList::GetValue(TfrxBand *ParentBand, const QString &Name, Variant &Value, int VColumn) const
{
    const QString name = Name.trimmed();
    for (const auto &item : FList)
        if (item->FParentBand == ParentBand && item->FOriginalName.compare(name, Qt::CaseInsensitive) == 0) {
            Value = item->Value(VColumn);
            return true;
        }
    Value = Variant::Null();
    return false;
}
