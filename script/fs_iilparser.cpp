/*
 * Compiles registered grammar documents into flat TfsGrammar rule graphs, which are cached in a
 * mutex-guarded registry. It then interprets those graphs directly as a backtracking matcher over
 * the source text, building IL items as it goes. Match reads tokens through a TfsParser copied
 * from the grammar's lexer settings and emits items into FOut. On success it nests the new items
 * under the element's node; on failure it rewinds the lexer position and truncates FOut back to
 * what it held on entry. Translate and MakeExpressionIL each drive one match, then move FOut into
 * the target document's root, append a copy of the grammar's types, and ReportTo copies the first
 * recorded error into the script. A matched "uses" node hands its file requests to IncludeUnits,
 * which translates each unit in a sub-parser sharing one uses list.
 */
#include "script/fs_iilparser.h"
#include "script/fs_iilbuilder.h"
#include "script/fs_ixml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>
#include <new>

// ---- the compiled grammar ---------------------------------------------------------

// One grammar document as a flat, immutable graph: every element becomes an
// entry with its kind, attributes and the indexes of its children; rule
// references point at the entry of their rule. Built once per registered text.
class TfsGrammar
{
public:
    // The order matters: the token kinds gkChar through gkFRString come first because Match tests
    // "K <= gkFRString" to decide that a token was read and must be non-empty. Moving a kind
    // across that boundary changes how it matches.
    enum Kind : std::uint8_t {
        gkChar, gkKeyword, gkIdent, gkNumber, gkString, gkFRString, gkEOL,
        gkSequence, gkSwitch, gkOptionalSwitch, gkLoop, gkOptionalLoop, gkOptional,
        gkRef, gkRule,
    };

    // The Has* flags record whether an attribute was present at all, so an empty add or addtext
    // value still counts.
    struct Element
    {
        Kind K = gkSequence;
        bool HasText = false;
        bool HasAdd = false;
        bool HasAddText = false;
        bool HasErr = false;
        // Set only by term="1"; it is copied into FErrorTerm when this element records the error,
        // which lets an enclosing loop that has matched withdraw it.
        bool Term = false;
        bool NoSkip = false;   // char: spaces are not skipped first
        bool SkipErrors = false; // loop: withdraw errors once it matched
        bool IsUses = false;   // node "uses"
        QString Text;          // lower-cased token text, or the loop separator
        // Name of the IL item emitted when the element matches; the item's text is AddText when
        // present, otherwise the matched token.
        QString Add;
        QString AddText;
        QString Node;          // lower-cased; empty when none
        QString ErrMsg;
        // Lower-cased element name that is not a built-in kind; it is resolved against the rule
        // names into Target.
        QString RefName;
        int Target = -1;       // gkRef: the rule entry
        int First = 0;         // children: Children[First .. First + Count)
        int Count = 0;
    };

    explicit TfsGrammar(const QString &text);

    QString Name;
    std::vector<Element> Elements;
    std::vector<int> Children;
    // Entry of the rule named "program"; it is required. Expression is the "expression" rule, left
    // at -1 when absent, and MakeExpressionIL then raises.
    int Program = -1;
    int Expression = -1;
    TfsParser Lexer;            // configured from the settings; copied per compile
    // From the declarevars setting; TfsILParser::ParseILScript passes it on to the builder.
    bool DeclareVars = true;
    bool LineOriented = false;  // line ends are tokens
    // Text after the last statement is an error (languages whose program has
    // no closing token of its own).
    bool CheckTrailing = false;
    QString StatementExpected;  // err3
    QString ExpressionExpected; // err2
    // Never null after construction: an empty "types" item when the grammar has none. A copy is
    // appended to every IL root.
    std::unique_ptr<TfsXMLItem> Types;

private:
    int Compile(const TfsXMLItem *xml, const QHash<QString, QString> &errors);
    // Lower-cased rule name to rule entry index. It is filled and used only inside the constructor
    // and cleared at its end, so Compile can resolve references only while the constructor runs.
    QHash<QString, int> FRules;
};

namespace {

QString Lower(const QString &s)
{
    return s.toLower();
}

// Raised for a root that is not "language", a missing program rule, an unresolved reference
// reached while matching, or a grammar without an expression rule. Translate and MakeExpressionIL
// rethrow it rather than turning it into a syntax error.
[[noreturn]] void InvalidDefinition()
{
    fsRaise(QStringLiteral("Invalid language definition"));
}

} // namespace

// The whole graph is built eagerly here; any failure raises out of the constructor, so no
// half-built grammar is ever cached.
TfsGrammar::TfsGrammar(const QString &text)
{
    TfsXMLDocument doc;
    doc.LoadFromBytes(text.toUtf8());
    const TfsXMLItem *root = doc.Root();
    if (root->Name().compare(QLatin1String("language"), Qt::CaseInsensitive) != 0)
        InvalidDefinition();
    Name = root->Prop(QStringLiteral("text"));

    // Settings, keywords and error texts.
    QHash<QString, QString> errors;
    // The lexer is reset before the settings are applied, so each grammar starts from the same
    // defaults.
    Lexer.Clear();
    Lexer.UseY = true;
    const int p = root->Find(QStringLiteral("parser"));
    if (p >= 0) {
        const TfsXMLItem *parser = root->Items(p);
        for (int i = 0; i < parser->Count(); ++i) {
            const TfsXMLItem *s = parser->Items(i);
            const QString n = Lower(s->Name());
            const QString t = s->Prop(QStringLiteral("text"));
            // For keywords, each child element's name is a keyword. For errors, each child's
            // lower-cased name is a key and its text attribute the message; err attributes look
            // these keys up.
            if (n == u"keywords") {
                for (int k = 0; k < s->Count(); ++k)
                    Lexer.AddKeyword(s->Items(k)->Name());
            } else if (n == u"errors") {
                for (int k = 0; k < s->Count(); ++k)
                    errors.insert(Lower(s->Items(k)->Name()), s->Items(k)->Prop(QStringLiteral("text")));
            } else if (n == u"commentline1") {
                Lexer.CommentLine1 = t;
            } else if (n == u"commentline2") {
                Lexer.CommentLine2 = t;
            } else if (n == u"commentblock1") {
                Lexer.SetCommentBlock1(t);
            } else if (n == u"commentblock2") {
                Lexer.SetCommentBlock2(t);
            } else if (n == u"stringquotes") {
                Lexer.StringQuotes = t;
            } else if (n == u"hexsequence") {
                Lexer.HexSequence = t;
            } else if (n == u"identchars") {
                Lexer.ConstructCharset(t);
            } else if (n == u"specstrchar") {
                // specstrchar and casesensitive turn on only for exactly "1". skipeol and
                // declarevars turn off only for exactly "0", so any other value, including an
                // empty one, leaves them on.
                Lexer.SpecStrChar = t == u"1";
            } else if (n == u"casesensitive") {
                Lexer.CaseSensitive = t == u"1";
            } else if (n == u"skipeol") {
                Lexer.SkipEOL = t != u"0";
            } else if (n == u"skipchar") {
                Lexer.SkiPChar = t;
            } else if (n == u"declarevars") {
                DeclareVars = t != u"0";
            }
        }
    }
    // With skipeol="0", line ends are tokens; Translate then also gives a last line without a line
    // end one of its own.
    LineOriented = !Lexer.SkipEOL;
    // These defaults apply when the errors section has no err3 or err2 entry.
    StatementExpected = errors.value(QStringLiteral("err3"), QStringLiteral("Statement expected"));
    ExpressionExpected = errors.value(QStringLiteral("err2"), QStringLiteral("Expression expected"));
    // Enabled only for these two language names, compared ignoring case.
    CheckTrailing = Name.compare(QLatin1String("JScript"), Qt::CaseInsensitive) == 0 ||
                    Name.compare(QLatin1String("BasicScript"), Qt::CaseInsensitive) == 0;

    const int t = root->Find(QStringLiteral("types"));
    Types = std::make_unique<TfsXMLItem>(QStringLiteral("types"));
    if (t >= 0)
        Types->Assign(root->Items(t));

    // Rules: every other child of the root. Names first, so references
    // resolve whatever the order.
    std::vector<const TfsXMLItem *> rules;
    // Every other root child is a rule, duplicates included; each gets its own entry in order.
    for (int i = 0; i < root->Count(); ++i) {
        const TfsXMLItem *c = root->Items(i);
        const QString n = Lower(c->Name());
        if (n == u"parser" || n == u"types")
            continue;
        rules.push_back(c);
    }
    // Only a capacity hint: elements refer to one another by index, so growth past 1024 entries is
    // harmless.
    Elements.reserve(1024);
    for (const TfsXMLItem *r : rules) {
        // The first pass reserves one gkRule entry per rule, so Elements[i] is rules[i], and
        // records the names. For a duplicate name the first rule wins: with rules a, b, a the map
        // is {a:0, b:1}, and entry 2 is still compiled but no reference can reach it.
        Elements.emplace_back();
        Elements.back().K = gkRule;
        const QString n = Lower(r->Name());
        if (!FRules.contains(n))
            FRules.insert(n, int(Elements.size()) - 1);
    }
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const TfsXMLItem *r = rules[i];
        const int children = r->Count();
        const int first = int(Children.size());
        // This rule's child slots are reserved before any child is compiled, so they stay
        // contiguous while nested children append their ranges after them. Example: a rule with
        // children X (itself having two children) and Y gets slots [0,1], and X's children get
        // [2,3].
        Children.resize(Children.size() + std::size_t(children));
        for (int c = 0; c < children; ++c) {
            // Compile push_backs into Elements, which is why the rule entry is looked up by index
            // only after this loop, not before.
            const int idx = Compile(r->Items(c), errors);
            Children[std::size_t(first + c)] = idx;
        }
        // The rule's own attributes (node, add, err) and children.
        Element &e = Elements[i];
        e.First = first;
        e.Count = children;
        e.Node = Lower(r->Prop(QStringLiteral("node")));
        // A rule whose node is "uses" is followed by IncludeUnits instead of Wrap when it matches.
        e.IsUses = e.Node == u"uses";
        if (r->PropExists(QStringLiteral("add"))) {
            e.HasAdd = true;
            e.Add = r->Prop(QStringLiteral("add"));
        }
    }
    Program = FRules.value(QStringLiteral("program"), -1);
    Expression = FRules.value(QStringLiteral("expression"), -1);
    if (Program < 0)
        InvalidDefinition();
    // References already hold indexes, so the names are no longer needed.
    FRules.clear();
}

// Appends one element and then its subtree in preorder, and returns the element's index.
// fsCheckStack guards against very deep XML nesting.
int TfsGrammar::Compile(const TfsXMLItem *xml, const QHash<QString, QString> &errors)
{
    fsCheckStack();
    Element e;
    const QString n = Lower(xml->Name());
    static const QHash<QString, Kind> kinds = {
        {QStringLiteral("char"), gkChar},         {QStringLiteral("keyword"), gkKeyword},
        {QStringLiteral("ident"), gkIdent},       {QStringLiteral("number"), gkNumber},
        {QStringLiteral("string"), gkString},     {QStringLiteral("frstring"), gkFRString},
        {QStringLiteral("eol"), gkEOL},           {QStringLiteral("sequence"), gkSequence},
        {QStringLiteral("switch"), gkSwitch},     {QStringLiteral("optionalswitch"), gkOptionalSwitch},
        {QStringLiteral("loop"), gkLoop},         {QStringLiteral("optionalloop"), gkOptionalLoop},
        {QStringLiteral("optional"), gkOptional},
    };
    // Any name not in this table is a rule reference. An unknown rule leaves Target at -1, which
    // raises only if that reference is ever matched.
    auto k = kinds.constFind(n);
    if (k != kinds.constEnd()) {
        e.K = *k;
    } else {
        e.K = gkRef;
        e.RefName = n;
        e.Target = FRules.value(n, -1);
    }
    // Text is stored lower-cased; on a loop it is the separator between repetitions.
    if (const QString *t = xml->FindProp(QStringLiteral("text"))) {
        e.HasText = true;
        e.Text = Lower(*t);
    }
    if (const QString *a = xml->FindProp(QStringLiteral("add"))) {
        e.HasAdd = true;
        e.Add = *a;
    }
    if (const QString *a = xml->FindProp(QStringLiteral("addtext"))) {
        e.HasAddText = true;
        e.AddText = *a;
    }
    e.Node = Lower(xml->Prop(QStringLiteral("node")));
    e.IsUses = e.Node == u"uses";
    if (const QString *err = xml->FindProp(QStringLiteral("err"))) {
        e.HasErr = true;
        // The err value is a key into the errors section (looked up lower-cased), or the message
        // itself when no such key exists.
        e.ErrMsg = errors.value(Lower(*err), *err);
    }
    e.Term = xml->Prop(QStringLiteral("term")) == u"1";
    const QString skip = xml->Prop(QStringLiteral("skip"));
    // skip means different things per kind: on a char, "0" stops the leading space skip; on a
    // loop, "1" enables error withdrawal. On other kinds it is ignored.
    e.NoSkip = e.K == gkChar && skip == u"0";
    e.SkipErrors = (e.K == gkLoop || e.K == gkOptionalLoop) && skip == u"1";

    // The parent is pushed before its children, so a parent's index is always lower than its
    // descendants' indexes.
    const int index = int(Elements.size());
    Elements.push_back(std::move(e));
    const int children = xml->Count();
    const int first = int(Children.size());
    Children.resize(Children.size() + std::size_t(children));
    for (int c = 0; c < children; ++c) {
        const int idx = Compile(xml->Items(c), errors);
        Children[std::size_t(first + c)] = idx;
    }
    // The element is indexed again because the recursive calls may have reallocated Elements.
    Elements[std::size_t(index)].First = first;
    Elements[std::size_t(index)].Count = children;
    return index;
}

// ---- registry -------------------------------------------------------------------

namespace {

// Compiled stays null until the first fsGrammar call and is reset whenever the text is replaced.
struct LanguageEntry
{
    QString Name;
    QString Text;
    std::shared_ptr<const TfsGrammar> Compiled;
};

// Function-local statics are constructed on first use, so registration from any other static
// initializer finds them ready.
std::mutex &RegistryLock()
{
    static std::mutex m;
    return m;
}

std::vector<LanguageEntry> &Registry()
{
    static std::vector<LanguageEntry> list;
    return list;
}

// Linear search ignoring case. The caller must hold the registry lock, and the pointer is only
// valid until the vector next grows.
LanguageEntry *FindEntry(const QString &name)
{
    for (LanguageEntry &e : Registry())
        if (e.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

[[noreturn]] void LanguageNotFound(const QString &name)
{
    fsRaise(QStringLiteral("Language '%1' not found").arg(name));
}

} // namespace

// Replacing a text only drops the cached graph; parsers already holding the old shared_ptr keep
// using the old grammar.
void fsRegisterLanguage(const QString &name, const QString &grammar)
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    if (LanguageEntry *e = FindEntry(name)) {
        e->Text = grammar;
        e->Compiled.reset();
        return;
    }
    // New names are appended, which gives fsLanguageNames its registration order.
    Registry().push_back({name, grammar, nullptr});
}

QString fsGetLanguage(const QString &name)
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    if (LanguageEntry *e = FindEntry(name))
        return e->Text;
    LanguageNotFound(name);
}

QStringList fsLanguageNames()
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    QStringList names;
    for (const LanguageEntry &e : Registry())
        names << e.Name;
    return names;
}

// Compilation runs under the lock, so concurrent first calls build the graph once. If the build
// raises, Compiled stays null and the next call tries again.
std::shared_ptr<const TfsGrammar> fsGrammar(const QString &name)
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    LanguageEntry *e = FindEntry(name);
    if (!e)
        LanguageNotFound(name);
    if (!e->Compiled)
        e->Compiled = std::make_shared<const TfsGrammar>(e->Text);
    return e->Compiled;
}

// ---- the front end the interpreter calls ------------------------------------------

namespace {

class TfsGrammarFrontEnd : public TfsLanguageFrontEnd
{
public:
    bool MakeIL(TfsScript *script, TfsXMLDocument &il, QString &language) override
    {
        TfsILParser parser(script);
        parser.SetILTarget(&il);
        // Lines are joined with CRLF. The language out-parameter receives the name actually
        // chosen, which a "#language" line may have changed.
        const bool ok = parser.MakeILScript(script->Lines.join(QLatin1String("\r\n")));
        language = parser.LangName();
        return ok;
    }
    bool MakeExpressionIL(TfsScript *script, const QString &expression, TfsXMLDocument &il) override
    {
        TfsILParser parser(script);
        parser.SetILTarget(&il);
        // An expression has no "#language" line, so the script's SyntaxType alone decides its
        // language.
        parser.SelectLanguage(script->SyntaxType);
        return parser.MakeExpressionIL(expression);
    }
    bool NeedDeclareVars(const QString &language) const override
    {
        // Compiles the grammar if needed and raises for an unknown language.
        return fsGrammar(language)->DeclareVars;
    }
};

} // namespace

void fsRegisterStandardLanguages()
{
    static std::once_flag once;
    // The body runs only on the first call; later calls neither re-register these texts nor
    // reinstall the front end, even if the names were re-registered in between.
    std::call_once(once, [] {
        fsRegisterLanguage(QStringLiteral("PascalScript"), QString::fromUtf8(fsPascalGrammar()));
        fsRegisterLanguage(QStringLiteral("C++Script"), QString::fromUtf8(fsCppGrammar()));
        fsRegisterLanguage(QStringLiteral("BasicScript"), QString::fromUtf8(fsBasicGrammar()));
        fsRegisterLanguage(QStringLiteral("JScript"), QString::fromUtf8(fsJScriptGrammar()));
        // A function-local static, so the installed pointer stays valid for the rest of the
        // program.
        static TfsGrammarFrontEnd frontEnd;
        fsSetLanguageFrontEnd(&frontEnd);
    });
}

// ---- the parser -------------------------------------------------------------------

namespace {

// Rule references deeper than this are refused as "Stack overflow" (besides
// the native stack check): a hostile text cannot nest without bound.
constexpr int kMaxRuleDepth = 6000;
// Include units nested deeper than this are refused.
constexpr int kMaxIncludeDepth = 32;
// Largest include file read.
constexpr qint64 kMaxUnitSize = qint64(64) << 20;

using G = TfsGrammar;

} // namespace

// FTarget defaults to the parser's own document. FUsesList starts empty and is later shared with
// every sub-parser of included units.
TfsILParser::TfsILParser(TfsScript *program)
    : FProgram(program), FILScript(std::make_unique<TfsXMLDocument>()), FUsesList(std::make_shared<QStringList>())
{
    FTarget = FILScript.get();
}

TfsILParser::~TfsILParser() = default;

void TfsILParser::SelectLanguage(const QString &language)
{
    FGrammar = fsGrammar(language);
    FLangName = language;
    // The lexer is copied so that text and position state stay per parse while the grammar graph
    // stays shared and immutable. ExtendedCharset then adds characters 128 to 255 to the copy's
    // identifier set.
    FParser = FGrammar->Lexer;
    if (FProgram && FProgram->ExtendedCharset)
        for (int c = 128; c < 256; ++c)
            FParser.IdentifierCharset.set(std::size_t(c));
}

bool TfsILParser::NeedDeclareVars() const
{
    // With no grammar selected, variables are taken to need declaring.
    return FGrammar ? FGrammar->DeclareVars : true;
}

// Clamps positions to just past the original text. Example: a line-oriented text "a=1" has
// FTextEnd 3 and is parsed as "a=1\r\n"; an error at position 5 is reported at position 4.
QString TfsILParser::XY(int position) const
{
    if (FTextEnd > 0 && position > FTextEnd + 1)
        position = FTextEnd + 1;
    return FParser.PositionToXY(position);
}

// Finds the start of the next token after a position, then restores the lexer, so error and node
// positions point at a token rather than at the whitespace before it.
int TfsILParser::SkippedPos(int position)
{
    const int saved = FParser.Position();
    FParser.SetPosition(position);
    FParser.SkipSpaces();
    const int p = FParser.Position();
    FParser.SetPosition(saved);
    return p;
}

// Only elements with err record anything, and only the first such error is kept. FErrorSerial
// changes on every record, which lets MatchLoop tell whether an error arose inside it.
void TfsILParser::RecordError(int element, int entryPos)
{
    const G::Element &e = FGrammar->Elements[std::size_t(element)];
    if (!e.HasErr || FHasError)
        return;
    FHasError = true;
    FErrorMsg = e.ErrMsg;
    FErrorPosText = XY(SkippedPos(entryPos));
    FErrorTerm = e.Term;
    FErrorUnit.clear();
    ++FErrorSerial;
}

void TfsILParser::Emit(const QString &name, const QString &text)
{
    auto item = std::make_unique<TfsXMLItem>(name);
    item->SetProp(QStringLiteral("text"), text);
    // The position is the lexer's current one, i.e. just after the matched token.
    item->SetProp(QStringLiteral("pos"), XY(FParser.Position()));
    FOut.push_back(std::move(item));
}

void TfsILParser::Truncate(std::size_t count)
{
    if (FOut.size() > count)
        FOut.resize(count);
}

// Moves every item emitted since entryCount under one new node item that takes their place.
// Example: FOut [a,b,c] with entryCount 1 and node "expr" becomes [a, expr(b,c)]. pos is the first
// token's start; an expr also gets pos1, the end of its text.
void TfsILParser::Wrap(int entryPos, std::size_t entryCount, const QString &node)
{
    auto item = std::make_unique<TfsXMLItem>(node);
    item->SetProp(QStringLiteral("pos"), XY(SkippedPos(entryPos)));
    if (node == u"expr")
        item->SetProp(QStringLiteral("pos1"), XY(FParser.Position()));
    for (std::size_t i = entryCount; i < FOut.size(); ++i)
        item->AddItem(FOut[i].release());
    FOut.resize(entryCount);
    FOut.push_back(std::move(item));
}

// Stops at the first child that fails without rewinding; every caller rewinds the position and
// FOut itself.
bool TfsILParser::MatchChildren(int element)
{
    const G::Element &e = FGrammar->Elements[std::size_t(element)];
    for (int i = 0; i < e.Count; ++i)
        if (!Match(FGrammar->Children[std::size_t(e.First + i)]))
            return false;
    return true;
}

// goodPos and goodCount hold the state after the last complete repetition and its separator, so a
// failed repetition is rolled back to that point. Example with separator ",": "a,b,x" where x
// fails ends after the second comma, so a trailing separator is consumed.
bool TfsILParser::MatchLoop(int element)
{
    const G::Element &e = FGrammar->Elements[std::size_t(element)];
    const int entryPos = FParser.Position();
    const std::size_t entryCount = FOut.size();
    const int serial = FErrorSerial;
    int goodPos = entryPos;
    std::size_t goodCount = entryCount;
    int reps = 0;
    for (;;) {
        const int start = FParser.Position();
        if (!MatchChildren(element))
            break;
        ++reps;
        goodPos = FParser.Position();
        goodCount = FOut.size();
        if (e.HasText) {
            FParser.SkipSpaces();
            // The separator is one character token compared exactly with the lower-cased Text,
            // after skipping spaces.
            if (FParser.GetChar() != e.Text) {
                FParser.SetPosition(goodPos);
                break;
            }
            goodPos = FParser.Position();
        }
        // An iteration that read nothing would repeat for ever.
        if (FParser.Position() == start)
            break;
    }
    if (reps > 0) {
        FParser.SetPosition(goodPos);
        Truncate(goodCount);
        // Only an error recorded during this loop (the serial changed) is withdrawn, and only when
        // the loop has skip="1" or the failing element had term="1".
        if (FHasError && FErrorSerial != serial && (e.SkipErrors || FErrorTerm))
            FHasError = false;
        return true;
    }
    FParser.SetPosition(entryPos);
    Truncate(entryCount);
    // With zero repetitions, an optional loop succeeds having read nothing and a plain loop fails.
    return e.K == G::gkOptionalLoop;
}

// Token kinds read one token here, switches and loops decide and return in the switch, and the
// other kinds fall through. For those, the shared tail checks the token, emits add, matches the
// children, and then wraps or includes; any failure records the error and rewinds the position and
// FOut to their entry state.
bool TfsILParser::Match(int element)
{
    const G::Element &e = FGrammar->Elements[std::size_t(element)];
    const int entryPos = FParser.Position();
    const std::size_t entryCount = FOut.size();
    QString token;
    bool ok = true;
    switch (e.K) {
    case G::gkChar:
        if (!e.NoSkip)
            FParser.SkipSpaces();
        token = FParser.GetChar();
        break;
    case G::gkKeyword: token = FParser.GetWord(); break;
    case G::gkIdent: token = FParser.GetIdent(); break;
    case G::gkNumber: token = FParser.GetNumber(); break;
    case G::gkString: token = FParser.GetString(); break;
    case G::gkFRString: {
        // The position is captured before reading so the generated call points at the string's
        // start.
        const QString pos = XY(FParser.Position());
        token = FParser.GetFRString();
        // A non-empty string becomes the IL of a call Get('text'): dsgn, then node "Get", then
        // expr, then the quoted string.
        if (!token.isEmpty()) {
            // A call of Get with the raw text.
            auto d = std::make_unique<TfsXMLItem>(QStringLiteral("dsgn"));
            d->SetProp(QStringLiteral("pos"), pos);
            TfsXMLItem *node = d->Add(QStringLiteral("node"));
            node->SetProp(QStringLiteral("text"), QStringLiteral("Get"));
            node->SetProp(QStringLiteral("pos"), pos);
            TfsXMLItem *expr = d->Add(QStringLiteral("expr"));
            expr->SetProp(QStringLiteral("pos"), pos);
            TfsXMLItem *str = expr->Add(QStringLiteral("string"));
            str->SetProp(QStringLiteral("text"), u'\'' + token + u'\'');
            str->SetProp(QStringLiteral("pos"), pos);
            FOut.push_back(std::move(d));
        }
        break;
    }
    // An end of line gives only a success flag and no token; gkEOL lies past the token kinds, so
    // the empty-token check does not apply to it.
    case G::gkEOL: ok = FParser.GetEOL(); break;
    case G::gkSequence:
    // These kinds read nothing themselves; their children are matched after the add item is
    // emitted.
    case G::gkRule: break;
    case G::gkSwitch:
    case G::gkOptionalSwitch: {
        // An ordered choice: the first alternative that matches wins, even when a later one would
        // read more of the text.
        for (int i = 0; i < e.Count; ++i)
            if (Match(FGrammar->Children[std::size_t(e.First + i)]))
                return true;
        FParser.SetPosition(entryPos);
        Truncate(entryCount);
        if (e.K == G::gkSwitch) {
            RecordError(element, entryPos);
            return false;
        }
        return true;
    }
    case G::gkLoop:
    case G::gkOptionalLoop:
        if (!MatchLoop(element)) {
            RecordError(element, entryPos);
            return false;
        }
        return true;
    case G::gkOptional:
        // Always succeeds; a partial match is rolled back, but any error a child recorded stays.
        if (!MatchChildren(element)) {
            FParser.SetPosition(entryPos);
            Truncate(entryCount);
        }
        return true;
    case G::gkRef: {
        if (e.Target < 0)
            InvalidDefinition();
        // Only rule references count towards the depth. The raise unwinds to the catch in
        // Translate or MakeExpressionIL.
        if (++FDepth > kMaxRuleDepth) {
            --FDepth;
            fsRaise(QStringLiteral("Stack overflow"), "EStackOverflow");
        }
        fsCheckStack();
        ok = Match(e.Target);
        --FDepth;
        break;
    }
    }
    // For token kinds, an empty token is a failure. With text set, the token must also equal it:
    // exactly when the language is case-sensitive, ignoring case otherwise.
    if (ok && e.K <= G::gkFRString) {
        ok = !token.isEmpty();
        if (ok && e.HasText)
            ok = FParser.CaseSensitive ? token == e.Text : token.compare(e.Text, Qt::CaseInsensitive) == 0;
    }
    if (ok) {
        // The add item is emitted before the children run, so it comes ahead of their items and is
        // wrapped together with them. A non-token kind without addtext emits an empty text.
        if (e.HasAdd)
            Emit(e.Add, e.HasAddText ? e.AddText : token);
        ok = MatchChildren(element);
    }
    if (!ok) {
        // The error is recorded before rewinding, while entryPos still marks where this element
        // began.
        RecordError(element, entryPos);
        FParser.SetPosition(entryPos);
        Truncate(entryCount);
        return false;
    }
    // For a uses node, the file requests emitted inside this element are replaced by included
    // units instead of being wrapped.
    if (e.IsUses)
        IncludeUnits(entryCount);
    else if (!e.Node.isEmpty())
        Wrap(entryPos, entryCount, e.Node);
    return true;
}

// ---- include units ----------------------------------------------------------------

namespace {

// Backslashes count as slashes. Rejected: a leading slash, an absolute path, a second character
// ':' (as in "C:x"), and any ".." segment. So "lib/../x.pas" fails and "lib/x.pas" passes.
bool UnsafeUnitName(const QString &name)
{
    QString n = name;
    n.replace(u'\\', u'/');
    if (n.startsWith(u'/') || QDir::isAbsolutePath(n) || (n.size() >= 2 && n[1] == u':'))
        return true;
    for (const QString &part : n.split(u'/'))
        if (part == u"..")
            return true;
    return false;
}

} // namespace

QString TfsILParser::ReadUnitText(const QString &unit, int requestPos, bool &failed)
{
    failed = false;
    // Records the message only if no error was recorded before, but always marks the read as
    // failed.
    auto fail = [&](const QString &message) {
        if (!FHasError) {
            FHasError = true;
            FErrorMsg = message;
            FErrorPosText = XY(requestPos);
            FErrorTerm = false;
            FErrorUnit = UnitName;
            ++FErrorSerial;
        }
        failed = true;
        return QString();
    };
    QString text;
    // OnGetUnit takes precedence over the access and path checks; whatever text it returns, even
    // an empty one, is used.
    if (FProgram->OnGetUnit) {
        FProgram->OnGetUnit(FProgram, unit, text);
        return text;
    }
    if (!FProgram->Allows(TfsAccess::Files))
        return fail(QStringLiteral("Access denied: include file '%1'").arg(unit));
    if (!FProgram->IncludeAnyPath && UnsafeUnitName(unit))
        return fail(QStringLiteral("Include file name not allowed: '%1'").arg(unit));
    QString relative = unit;
    relative.replace(u'\\', u'/');
    QString path;
    // An empty IncludePath means one empty folder, i.e. the name as given. The first folder where
    // the file exists wins; if there is none, path is the last candidate and the open below fails.
    const QStringList dirs = FProgram->IncludePath.isEmpty() ? QStringList{QString()} : FProgram->IncludePath;
    for (const QString &dir : dirs) {
        QString d = dir;
        if (!d.isEmpty() && !d.endsWith(u'/') && !d.endsWith(u'\\'))
            d.append(u'/');
        path = d + relative;
        if (QFileInfo(path).isFile())
            break;
    }
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot open include file '%1'").arg(unit));
    // The size is checked after opening and before reading anything.
    if (f.size() > kMaxUnitSize)
        return fail(QStringLiteral("Include file too large: '%1'").arg(unit));
    QByteArray bytes = f.readAll();
    // A UTF-8 byte order mark is dropped before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

bool TfsILParser::TranslateUnit(const QString &unit, TfsXMLItem *into, int requestPos)
{
    // Bounds the nesting of units that include other units.
    if (FIncludeDepth >= kMaxIncludeDepth) {
        if (!FHasError) {
            FHasError = true;
            FErrorMsg = QStringLiteral("Too many nested include files");
            FErrorPosText = XY(requestPos);
            FErrorUnit = UnitName;
            ++FErrorSerial;
        }
        return false;
    }
    bool failed = false;
    const QString text = ReadUnitText(unit, requestPos, failed);
    // A unit with no text is not an error; it simply adds nothing.
    if (failed || text.isEmpty())
        return !failed;
    TfsILParser sub(FProgram);
    // The shared uses list means a unit already included anywhere in this compile, at any depth,
    // is skipped.
    sub.FUsesList = FUsesList;
    sub.FIncludeDepth = FIncludeDepth + 1;
    sub.UnitName = unit;
    sub.SelectLanguage(FLangName);
    // The unit becomes its own program item under the uses item.
    if (sub.Translate(text, into->Add(QStringLiteral("program"))))
        return true;
    if (!FHasError) {
        FHasError = true;
        FErrorMsg = sub.FErrorMsg;
        FErrorPosText = sub.FErrorPosText;
        // The innermost unit's name is kept, so an error deep in nested units names the file that
        // holds it.
        FErrorUnit = sub.FErrorUnit.isEmpty() ? unit : sub.FErrorUnit;
        ++FErrorSerial;
    }
    return false;
}

void TfsILParser::IncludeUnits(std::size_t from)
{
    // Walks backwards so that erasing a duplicate request does not shift the indexes still to be
    // visited.
    for (std::size_t i = FOut.size(); i-- > from;) {
        TfsXMLItem *request = FOut[i].get();
        if (request->Name() != u"file")
            continue;
        QString unit = request->Prop(QStringLiteral("text"));
        // Surrounding quotes are stripped: "'a.pas'" becomes "a.pas".
        if (unit.size() >= 2 && unit.startsWith(u'\'') && unit.endsWith(u'\''))
            unit = unit.mid(1, unit.size() - 2);
        // A duplicate, compared ignoring case, is dropped from the IL.
        if (FUsesList->contains(unit, Qt::CaseInsensitive)) {
            FOut.erase(FOut.begin() + std::ptrdiff_t(i));
            continue;
        }
        FUsesList->append(unit);
        // The request's position is just after the unit name.
        const QString pos = request->Prop(QStringLiteral("pos"));
        // The "line:column" position is turned back into a text position for error reports; the
        // current position is used when that fails.
        const int line = pos.section(u':', 0, 0).toInt(), col = pos.section(u':', 1, 1).toInt();
        int requestPos = FParser.GetPlainPosition(col, line);
        if (requestPos < 1)
            requestPos = FParser.Position();
        auto uses = std::make_unique<TfsXMLItem>(QStringLiteral("uses"));
        uses->SetProp(QStringLiteral("unit"), unit);
        uses->SetProp(QStringLiteral("pos"), pos);
        // Failure is carried by FHasError, so the result is not needed here, and the uses item
        // replaces the request either way.
        TranslateUnit(unit, uses.get(), requestPos);
        FOut[i] = std::move(uses);
    }
}

// ---- stage 1 ------------------------------------------------------------------------

bool TfsILParser::Translate(const QString &text, TfsXMLItem *root)
{
    // Per-run state is reset so one parser can translate again, as sub-parsers and repeated
    // compiles do.
    FOut.clear();
    FHasError = false;
    FErrorMsg.clear();
    FErrorPosText.clear();
    FErrorUnit.clear();
    FDepth = 0;
    fsInitStackLimit();

    // "#language NAME" on the first line chooses the language.
    int start = 1;
    // The directive must open the text: "#language" followed by whitespace or the end. Example:
    // "#language JScript\r\nx" selects "JScript", skips the CRLF and sets start to 20, the
    // position of "x".
    if (text.startsWith(u'#') && QStringView(text).mid(1, 8).compare(u"language", Qt::CaseInsensitive) == 0 &&
        (text.size() == 9 || text[9].isSpace())) {
        qsizetype eol = 9;
        while (eol < text.size() && text[eol] != u'\r' && text[eol] != u'\n')
            ++eol;
        const QString name = text.mid(9, eol - 9).trimmed();
        SelectLanguage(name);
        if (eol < text.size() && text[eol] == u'\r')
            ++eol;
        if (eol < text.size() && text[eol] == u'\n')
            ++eol;
        start = int(eol) + 1;
    } else if (!FGrammar) {
        SelectLanguage(FProgram->SyntaxType);
    }

    QString source = text;
    FTextEnd = 0;
    // FTextEnd records the original length so that XY can clamp positions inside the added line
    // end.
    if (FGrammar->LineOriented && !source.isEmpty() && !source.endsWith(u'\n') && !source.endsWith(u'\r')) {
        // The last line ends like every other one.
        FTextEnd = int(source.size());
        source.append(QLatin1String("\r\n"));
    }
    FParser.SetText(source);
    FParser.SetPosition(start);

    bool matched = false;
    try {
        matched = Match(FGrammar->Program);
        // Spaces and, for line-oriented languages, blank lines after the program are skipped.
        // Anything left (a position not past Size) is reported as err3.
        if (matched && !FHasError && FGrammar->CheckTrailing) {
            for (;;) {
                FParser.SkipSpaces();
                if (!FGrammar->LineOriented || !FParser.GetEOL())
                    break;
            }
            if (FParser.Position() <= FParser.Size()) {
                FHasError = true;
                FErrorMsg = FGrammar->StatementExpected;
                FErrorPosText = XY(FParser.Position());
                FErrorUnit.clear();
            }
        }
    } catch (const EfsError &e) {
        // Only "Stack overflow" reaches here from the matcher; a broken
        // grammar is the caller's to see.
        if (e.Message() == u"Invalid language definition")
            throw;
        FOut.clear();
        // "Stack overflow" replaces an earlier syntax error; any other message is used only when
        // no error was recorded.
        if (!FHasError || e.Message() == u"Stack overflow") {
            FHasError = true;
            FErrorMsg = e.Message();
            FErrorPosText = XY(FParser.Position());
            FErrorUnit.clear();
        }
        matched = false;
    } catch (const std::bad_alloc &) {
        FOut.clear();
        FHasError = true;
        FErrorMsg = QStringLiteral("Out of memory");
        FErrorPosText = XY(FParser.Position());
        matched = false;
    }
    // The program failed without any err-bearing element failing, so the generic err3 message is
    // reported at the first token.
    if (!matched && !FHasError) {
        FHasError = true;
        FErrorMsg = FGrammar->StatementExpected;
        FErrorPosText = XY(SkippedPos(start));
    }
    if (FHasError) {
        FOut.clear();
        return false;
    }
    // The root is rebuilt in place, and ownership of each item moves into it.
    root->Clear();
    root->SetName(QStringLiteral("program"));
    for (auto &item : FOut)
        root->AddItem(item.release());
    FOut.clear();
    auto *types = new TfsXMLItem;
    types->Assign(FGrammar->Types.get());
    root->AddItem(types);
    return true;
}

bool TfsILParser::ReportTo(bool ok)
{
    // Without a script there is nowhere to report, so only the result is returned.
    if (!FProgram)
        return ok;
    if (ok) {
        // Success clears any error left by an earlier compile.
        FProgram->ErrorMsg.clear();
        FProgram->ErrorPos.clear();
        FProgram->ErrorUnit.clear();
    } else {
        FProgram->ErrorMsg = FErrorMsg;
        FProgram->ErrorPos = FErrorPosText;
        FProgram->ErrorUnit = FErrorUnit;
    }
    return ok;
}

bool TfsILParser::MakeILScript(const QString &text)
{
    return ReportTo(Translate(text, FTarget->Root()));
}

bool TfsILParser::MakeExpressionIL(const QString &expression)
{
    if (!FGrammar)
        SelectLanguage(FProgram->SyntaxType);
    // A grammar without an expression rule raises rather than reporting a syntax error.
    if (FGrammar->Expression < 0)
        InvalidDefinition();
    FOut.clear();
    FHasError = false;
    FTextEnd = 0;
    FDepth = 0;
    fsInitStackLimit();
    FParser.SetText(expression);
    bool matched = false;
    try {
        matched = Match(FGrammar->Expression);
        if (matched && !FHasError) {
            FParser.SkipSpaces();
            if (FParser.Position() <= FParser.Size()) {
                // The whole text must be the expression: nothing may close
                // the function around it and add code of its own.
                FHasError = true;
                FErrorMsg = QStringLiteral("Unexpected text after the expression");
                FErrorPosText = XY(FParser.Position());
            }
        }
    } catch (const EfsError &e) {
        if (e.Message() == u"Invalid language definition")
            throw;
        FHasError = true;
        FErrorMsg = e.Message();
        FErrorPosText = XY(FParser.Position());
        matched = false;
    }
    if (!matched && !FHasError) {
        FHasError = true;
        FErrorMsg = FGrammar->ExpressionExpected;
        FErrorPosText = XY(SkippedPos(1));
    }
    // The expression must emit exactly one top-level IL item; for example, two unwrapped items
    // fail with err2 at position 1.
    if (FHasError || FOut.size() != 1) {
        FOut.clear();
        if (!FHasError) {
            FHasError = true;
            FErrorMsg = FGrammar->ExpressionExpected;
            FErrorPosText = XY(1);
        }
        return ReportTo(false);
    }
    // function fsEvaluateFUNC: Variant, returning the expression.
    TfsXMLItem *root = FTarget->Root();
    // The item becomes the return value of a function "fsEvaluateFUNC" of type Variant, with every
    // position set to "1:1".
    root->Clear();
    root->SetName(QStringLiteral("program"));
    const QString pos = QStringLiteral("1:1");
    TfsXMLItem *func = root->Add(QStringLiteral("function"));
    func->SetProp(QStringLiteral("pos"), pos);
    TfsXMLItem *name = func->Add(QStringLiteral("name"));
    name->SetProp(QStringLiteral("text"), QStringLiteral("fsEvaluateFUNC"));
    name->SetProp(QStringLiteral("pos"), pos);
    TfsXMLItem *type = func->Add(QStringLiteral("type"));
    type->SetProp(QStringLiteral("text"), QStringLiteral("Variant"));
    TfsXMLItem *ret = func->Add(QStringLiteral("return"));
    ret->SetProp(QStringLiteral("pos"), pos);
    ret->AddItem(FOut.front().release());
    FOut.clear();
    auto *types = new TfsXMLItem;
    types->Assign(FGrammar->Types.get());
    root->AddItem(types);
    return ReportTo(true);
}

bool TfsILParser::ParseILScript()
{
    // Stage 2: the builder turns FTarget into the script, using the selected grammar's declaration
    // rule.
    TfsILBuilder builder(FProgram);
    builder.NeedDeclareVars = NeedDeclareVars();
    return builder.ParseILScript(*FTarget);
}
