#pragma once

// TfsILParser: the first stage of compiling. A language is nothing but a
// grammar document (an XML tree of rules: tokens, sequences, alternatives,
// loops, optional parts and references to other rules) plus a few lexer
// settings it carries. The parser interprets the grammar directly against
// the text and, while it matches, builds the intermediate program (IL) that
// TfsILBuilder turns into statements (fs_iilbuilder.h).
//
// Grammars are registered by name (fsRegisterLanguage). The first compile
// in a language turns its document into an immutable rule graph, shared by
// every later compile until the text is registered again; nothing is re-read
// per compile. The IL is built as a tree while matching (never printed and
// re-read).
//
// Errors: the first element carrying an `err` attribute that fails records
// its message and position; a loop that has matched at least once withdraws
// an error recorded inside it when the loop says so (`skip`="1") or the error
// is marked as the natural end of a repetition (`term`="1"). The parser never
// raises for bad source text: it reports through the script's ErrorMsg,
// ErrorPos ("line:column") and ErrorUnit. It raises EfsError for an unknown
// language and for a broken grammar ("Invalid language definition").
//
// Include units (`uses`, `#include`, `Imports`, `import`) are read through
// the script's OnGetUnit or from the folders of its IncludePath; a unit
// name must stay inside those folders (no absolute path, no "..") unless the
// script's IncludeAnyPath is set. Each unit is included once per compile.

#include "script/fs_iinterpreter.h"
#include "script/fs_iparser.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TfsXMLDocument;
class TfsXMLItem;
class TfsGrammar;

// ---- language registry --------------------------------------------------------

// Adds a language or replaces the grammar text of one (names compare
// ignoring case). Thread-safe.
void fsRegisterLanguage(const QString &name, const QString &grammar);
// The grammar text; raises "Language '%s' not found".
QString fsGetLanguage(const QString &name);
// The registered names, in registration order.
QStringList fsLanguageNames();
// The compiled grammar of a language (built on first use, then shared);
// raises for an unknown language or a grammar that is not valid XML.
std::shared_ptr<const TfsGrammar> fsGrammar(const QString &name);

// Registers the four standard languages and installs the grammar front end
// into the interpreter (TfsScript::Compile). Idempotent.
void fsRegisterStandardLanguages();

// The grammar texts of the standard languages (fs_ipascal.cpp, fs_icpp.cpp,
// fs_ibasic.cpp, fs_ijs.cpp).
const char *fsPascalGrammar();
const char *fsCppGrammar();
const char *fsBasicGrammar();
const char *fsJScriptGrammar();

// ---- the parser ---------------------------------------------------------------

class TfsILParser
{
public:
    explicit TfsILParser(TfsScript *program);
    ~TfsILParser();
    TfsILParser(const TfsILParser &) = delete;
    TfsILParser &operator=(const TfsILParser &) = delete;

    // Loads the grammar (compiled once per process) and sets up the lexer.
    void SelectLanguage(const QString &language);
    const QString &LangName() const { return FLangName; }
    bool NeedDeclareVars() const;

    // Stage 1: the text into ILScript. A first line "#language NAME" selects
    // that language. False (with the error in the script) on a syntax error.
    bool MakeILScript(const QString &text);
    // An expression alone, as the body of a function "fsEvaluateFUNC"
    // returning it: the whole text must be one expression of the language.
    bool MakeExpressionIL(const QString &expression);

    // The document stage 1 fills: ILScript unless another one is given.
    TfsXMLDocument &ILScript() { return *FTarget; }
    void SetILTarget(TfsXMLDocument *doc) { FTarget = doc ? doc : FILScript.get(); }
    // Stage 2: builds ILScript into the script.
    bool ParseILScript();

    // The included unit being translated (empty for the main text).
    QString UnitName;

private:
    bool Translate(const QString &text, TfsXMLItem *root);
    bool ReportTo(bool ok);
    bool Match(int element);
    bool MatchChildren(int element);
    bool MatchLoop(int element);
    void RecordError(int element, int entryPos);
    void Emit(const QString &name, const QString &text);
    void Wrap(int entryPos, std::size_t entryCount, const QString &node);
    void Truncate(std::size_t count);
    QString XY(int position) const;
    int SkippedPos(int position);
    void IncludeUnits(std::size_t from);
    bool TranslateUnit(const QString &unit, TfsXMLItem *into, int requestPos);
    QString ReadUnitText(const QString &unit, int requestPos, bool &failed);

    TfsScript *FProgram;
    std::shared_ptr<const TfsGrammar> FGrammar;
    QString FLangName;
    TfsParser FParser;
    std::unique_ptr<TfsXMLDocument> FILScript;
    TfsXMLDocument *FTarget = nullptr;
    std::vector<std::unique_ptr<TfsXMLItem>> FOut;
    std::shared_ptr<QStringList> FUsesList;
    int FIncludeDepth = 0;
    int FDepth = 0;
    // The first error: message, position (text index), whether it ends a repetition.
    bool FHasError = false;
    QString FErrorMsg;
    QString FErrorPosText;
    bool FErrorTerm = false;
    int FErrorSerial = 0;
    QString FErrorUnit;
    // Length of the text before a line end was added for a line-oriented
    // language (error positions past it are clamped to it).
    int FTextEnd = 0;
};
