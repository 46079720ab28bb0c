/*
 * Implements the bracket finder, the process-wide hook object and the expression cache. The cache
 * maps each exact expression text to a wrapper function compiled into its own script; Calc first
 * chooses that script's parent (the given scope or the main script), looks the text up, compiles
 * it through Compile on first use and then calls the function with the main script's MainProg
 * switched off. Compile tags everything a compile adds with a private mark, so that a failed
 * compile can remove exactly those items and leave the script as it was.
 */
#include "report/engine/frxVariables.h"

#include "common/frxRes.h"
#include "report/views/frxMemoView.h"
#include "script/fs_iinterpreter.h"
#include "script/fs_ixml.h"

// ---- Bracketed expressions ------------------------------------------------------------

bool frxGetBrackedVariableW(const QString &Text, const QString &Open, const QString &Close, int Start, int &End,
                            QString &Expr)
{
    // The outputs are put in the not-found state first, so that every false return leaves End =
    // Start and Expr empty.
    Expr.clear();
    End = Start;
    const int last = frxFindDelimited(Text, Start, Open, Close);
    if (last < 0)
        return false;
    // last is the index of the closing delimiter's last character, so the expression runs from
    // just after Open up to last - Close.size(). For example, with Text "[a]", Start 0, Open "["
    // and Close "]": last = 2, from = 1, length 2 - 1 + 1 - 1 = 1, and Expr is "a".
    const int from = Start + int(Open.size());
    Expr = Text.mid(from, last - int(Close.size()) + 1 - from);
    End = last;
    return true;
}

// ---- Application hooks ---------------------------------------------------------------------

TfrxFR2Events &frxFR2Events()
{
    // A function-local static: one hook set for the whole process, built on the first call.
    static TfrxFR2Events events;
    return events;
}

// ---- The expression cache -----------------------------------------------------------------

namespace {

enum class TfrxLanguage { Pascal, Cpp, Basic, JScript };

// The match ignores case, and every other name falls back to Pascal, just as languageName and
// WrapperText do.
TfrxLanguage languageOf(const QString &Name)
{
    if (Name.compare(QLatin1StringView("C++Script"), Qt::CaseInsensitive) == 0)
        return TfrxLanguage::Cpp;
    if (Name.compare(QLatin1StringView("BasicScript"), Qt::CaseInsensitive) == 0)
        return TfrxLanguage::Basic;
    if (Name.compare(QLatin1StringView("JScript"), Qt::CaseInsensitive) == 0)
        return TfrxLanguage::JScript;
    return TfrxLanguage::Pascal;
}

QString languageName(TfrxLanguage L)
{
    switch (L) {
    case TfrxLanguage::Cpp: return QStringLiteral("C++Script");
    case TfrxLanguage::Basic: return QStringLiteral("BasicScript");
    case TfrxLanguage::JScript: return QStringLiteral("JScript");
    case TfrxLanguage::Pascal: break;
    }
    return QStringLiteral("PascalScript");
}

// Splits on LF and drops one trailing CR from each piece, so the CRLF text of the Basic wrapper
// gives the same lines that LF text would.
QStringList linesOf(const QString &Text)
{
    QStringList lines;
    for (QString line : Text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        lines << line;
    }
    return lines;
}

// The main script's program part is off while a cached expression runs, and
// comes back as it was (expressions nest through Get and IIF).
struct TfrxMainProgOff
{
    TfsScript *S;
    bool Saved;
    // Saved is false when there is no script; the destructor restores it, so nested expressions
    // each get back the state they found.
    explicit TfrxMainProgOff(TfsScript *s) : S(s), Saved(s ? s->MainProg : false)
    {
        if (S)
            S->MainProg = false;
    }
    ~TfrxMainProgOff()
    {
        if (S)
            S->MainProg = Saved;
    }
    TfrxMainProgOff(const TfrxMainProgOff &) = delete;
    TfrxMainProgOff &operator=(const TfrxMainProgOff &) = delete;
};

// Items of a wrapper being compiled carry this mark until the compile succeeded.
char gPendingMark;

} // namespace

TfrxExpressionCache::TfrxExpressionCache(TfsScript *MainScript)
    : FMainScript(MainScript), FScript(std::make_unique<TfsScript>(MainScript))
{
    // ExtendedCharset is set once here and is kept for every wrapper compiled later.
    FScript->ExtendedCharset = true;
}

TfrxExpressionCache::~TfrxExpressionCache() = default;

QString TfrxExpressionCache::WrapperText(const QString &Language, int N, const QString &Expr)
{
    // For example, in Pascal with N = 3 and Expr "a + 1" this gives "function fr3f3: Variant;
    // begin Result := a + 1 end; begin end."; the C++ wrapper ends with an empty main block "{}".
    const QString n = QString::number(N);
    switch (languageOf(Language)) {
    case TfrxLanguage::Cpp: return QStringLiteral("Variant fr3f") + n + QStringLiteral("() { return ") + Expr + QStringLiteral("; } {}");
    case TfrxLanguage::Basic:
        return QStringLiteral("function fr3f") + n + QStringLiteral("\r\nreturn ") + Expr + QStringLiteral("\r\nend function");
    case TfrxLanguage::JScript: return QStringLiteral("function fr3f") + n + QStringLiteral("() { return ") + Expr + QStringLiteral("; }");
    case TfrxLanguage::Pascal: break;
    }
    return QStringLiteral("function fr3f") + n + QStringLiteral(": Variant; begin Result := ") + Expr +
           QStringLiteral(" end; begin end.");
}

void TfrxExpressionCache::Clear()
{
    // Calc may have set a scope as the parent, so the main script becomes the parent again after
    // the clear.
    FExpressions.clear();
    FScript->Clear();
    FScript->Parent = FMainScript;
}

TfsProcVariable *TfrxExpressionCache::Compile(const QString &Expr, QString &ErrorMsg)
{
    const TfrxLanguage lang = languageOf(ScriptLanguage);
    // N is the current number of cached expressions, so fr3fN is a fresh name while entries only
    // grow; Clear empties the hash and the script together.
    const int n = int(FExpressions.size());
    const QString name = QStringLiteral("fr3f") + QString::number(n);
    TfsScript &s = *FScript;
    s.SyntaxType = languageName(lang);
    s.ErrorMsg.clear();

    TfsProcVariable *func = nullptr;
    // Each item added while the compile runs takes gPendingMark's address as its adder, and the
    // previous adder is kept here to be restored on both paths.
    void *const savedAdder = s.AddedBy;
    s.AddedBy = &gPendingMark;
    try {
        // The expression alone first: it must be one whole expression, so
        // that nothing in it can end the wrapper and add code around it.
        TfsXMLDocument il;
        TfsLanguageFrontEnd *frontEnd = fsLanguageFrontEnd();
        if (!frontEnd)
            fsRaise(QStringLiteral("Language '%1' not found").arg(s.SyntaxType));
        // When the expression does not parse as one expression on its own, the wrapper is never
        // compiled and func stays null.
        if (frontEnd->MakeExpressionIL(&s, Expr, il)) {
            s.Lines = linesOf(WrapperText(s.SyntaxType, n, Expr));
            if (s.Compile())
                func = dynamic_cast<TfsProcVariable *>(s.FindLocal(name));
        }
        // A compile that fails without a message of its own, or that succeeds without defining
        // fr3fN, still gets a message here.
        if (!func && s.ErrorMsg.isEmpty())
            s.ErrorMsg = QStringLiteral("Function %1 not found").arg(name);
    } catch (const EfrxError &e) {
        func = nullptr;
        s.ErrorMsg = e.Message();
    }
    // The wrapper text is cleared on both the success and the failure path.
    s.Lines.clear();
    if (!func) {
        // Removes only the items this compile added, so the expressions compiled earlier survive.
        s.RemoveItems(&gPendingMark);
        s.AddedBy = savedAdder;
        ErrorMsg = frxResources().Get(QStringLiteral("clExprError")) + QStringLiteral(" '") + Expr +
                   QStringLiteral("': ") + s.ErrorMsg;
        return nullptr;
    }
    // On success the items give up the mark, so that a later failed compile does not remove them.
    for (int i = 0; i < s.Count(); ++i)
        if (s.Items(i)->AddedBy == &gPendingMark)
            s.Items(i)->AddedBy = savedAdder;
    s.AddedBy = savedAdder;
    // The key is the exact text, so "a+1" and "a + 1" are compiled and cached separately.
    FExpressions.insert(Expr, func);
    return func;
}

Variant TfrxExpressionCache::Calc(const QString &Expr, QString &ErrorMsg, TfsScript *Scope)
{
    ErrorMsg.clear();
    // The scope gives the names the expression sees. A scope inside the
    // cache's own script (an expression evaluated from a cached one) keeps
    // the parent it has: making it the parent would close a loop.
    TfsScript *parent = Scope ? Scope : FMainScript;
    // For example, when a cached expression calls Calc again with the cache's script as its Scope,
    // FScript is found on the chain and its current parent is kept.
    for (TfsScript *s = parent; s; s = s->Parent)
        if (s == FScript.get()) {
            parent = FScript->Parent;
            break;
        }
    FScript->Parent = parent;

    TfsProcVariable *func = FExpressions.value(Expr, nullptr);
    if (!func) {
        func = Compile(Expr, ErrorMsg);
        if (!func)
            return Variant::Null();
    }
    // The guard restores MainProg on the normal return and on every exception.
    TfrxMainProgOff off(FMainScript);
    try {
        return FScript->CallFunction2(func, Variant());
    } catch (const EfrxCalcError &) {
        throw;
    } catch (const EfrxError &e) {
        ErrorMsg = e.Message();
    }
    return Variant::Null();
}
