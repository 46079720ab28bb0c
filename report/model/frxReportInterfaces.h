#pragma once

// What the report object needs from the subsystems above it: the engine that
// prepares pages, the store of prepared pages, the report's script program,
// the preview window and the progress window. Those libraries depend on the
// report model, so the report reaches them only through these interfaces;
// each library installs its factory in frxReportServices() when it starts.
// A report whose factory is missing reports a clear error instead of running.
//
// Also here: the compressor and encryptor hooks of report streams and the
// base of export filters.

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>

class TfrxComponent;
class TfrxReport;
class TfrxReportPage;

enum TfrxProgressType { ptRunning, ptExporting, ptPrinting };

class TfrxCustomExportFilter;

// ---- Engine --------------------------------------------------------------------

class TfrxReportEngine
{
public:
    virtual ~TfrxReportEngine() = default;
    // Prepares the pages (all of them, or only `Page`) into the prepared pages store.
    virtual bool Run(bool RunDialogs, bool ClearLastReport, TfrxReportPage *Page) = 0;
    virtual bool Running() const = 0;
    // Forgets the objects that asked to be told about the run.
    virtual void ClearNotifyList() {}
    // The run is asked to stop.
    virtual void Terminate() {}
    // The engine is in the first pass of a double-pass run.
    virtual bool FirstPass() const { return false; }
    // The output position on the page being prepared (report units).
    virtual double CurY() const { return 0; }
    // The page count of the first pass of a double-pass run; 0 otherwise.
    virtual int TotalPages() const { return 0; }
};

// ---- Prepared pages ------------------------------------------------------------------

class TfrxReportPreviewPages
{
public:
    virtual ~TfrxReportPreviewPages() = default;
    virtual void Clear() = 0;
    virtual int Count() const = 0;
    virtual bool Print() = 0;
    virtual bool Export(TfrxCustomExportFilter *Filter) = 0;
    // The outline object a script reaches as "Outline" (may be null).
    virtual QObject *OutlineObject() { return nullptr; }
};

// ---- Script --------------------------------------------------------------------------

class TfrxReportScript
{
public:
    virtual ~TfrxReportScript() = default;
    // Removes what `Adder` added before, and marks it as the adder of what follows.
    virtual void ClearItems(const void *Adder) = 0;
    virtual void SetParent(TfrxReportScript *Parent) = 0;
    virtual void AddObject(const QString &Name, TfrxComponent *Obj) = 0;
    virtual void AddHostObject(const QString &Name, void *Obj, const QString &TypeName) = 0;
    virtual void AddVariable(const QString &Name, const QString &TypeName) = 0;
    // A host method by its declaration ("function Get(Name: String): Variant").
    virtual void AddMethod(const QString &Declaration) = 0;
    // Gives the lines and the language and compiles; on failure ErrorPos and
    // ErrorMsg describe the error.
    virtual bool Compile(const QStringList &Lines, const QString &Language) = 0;
    virtual QString ErrorPos() const = 0;
    virtual QString ErrorMsg() const = 0;
    // The main block has statements to run.
    virtual bool HasMainStatements() const = 0;
    virtual void Execute() = 0;
    // Calls a procedure; the arguments are passed by reference.
    virtual void CallProcedure(const QString &Name, QList<QVariant> &Args) = 0;
    virtual void Terminate() = 0;

    // The report's expressions (TfrxReport::Calc): a plain name first, then
    // the expression compiled in the report's language, with the names of
    // Scope visible (null: this script). An error goes to the report's error
    // list and is raised as EfrxError; with FromScriptMethod (the script's
    // own Report.Calc) it is only raised. A script without expressions
    // answers Null.
    virtual QVariant Calc(const QString &Expr, TfrxReportScript *Scope, bool FromScriptMethod)
    {
        (void)Expr; (void)Scope; (void)FromScriptMethod;
        return QVariant();
    }
    // Resolves a plain name (TfrxReport::DoGetValue); false when nothing has it.
    virtual bool GetValue(const QString &Name, QVariant &Value)
    {
        (void)Name; (void)Value;
        return false;
    }
};

// ---- Preview window and progress window ------------------------------------------------

class TfrxReportPreviewWindow
{
public:
    virtual ~TfrxReportPreviewWindow() = default;
    // Connects the preview to the report and its prepared pages and initialises it.
    virtual void Init(TfrxReport *Report) = 0;
    virtual void ShowModal() = 0;
    // Shows the window and returns; the window frees itself when closed.
    virtual void ShowModeless(bool OwnTaskbarButton) = 0;
    virtual void Close() = 0;
    // The preparation starts / a page was added (its 0-based index) / it ended.
    virtual void ProgressStart() {}
    virtual void Progress(int Page) { (void)Page; }
    virtual void ProgressStop() {}
    // The report's status texts: a hovered object's hyperlink, and the long
    // part of its hint.
    virtual void SetStatusMessage(const QString &Text) { (void)Text; }
    virtual void SetHintMessage(const QString &Text) { (void)Text; }
};

class TfrxReportProgressWindow
{
public:
    virtual ~TfrxReportProgressWindow() = default;
    virtual void SetMessage(const QString &Text) = 0;
    virtual bool Terminated() const = 0;
};

// ---- Parts kept with each report for the libraries above ----------------------------------

// A library above the model may keep something of its own with every report
// (the views keep the text layout object of the report's memos there). It
// adds a maker once at start-up; each report made afterwards makes one part
// per maker when it is created and destroys its parts after its objects.
class TfrxReportPart
{
public:
    virtual ~TfrxReportPart() = default;
};

using TfrxReportPartMaker = std::function<std::unique_ptr<TfrxReportPart>(TfrxReport *)>;

// ---- Factories -------------------------------------------------------------------------

struct TfrxReportServices
{
    std::function<std::unique_ptr<TfrxReportPreviewPages>(TfrxReport *)> CreatePreviewPages;
    std::function<std::unique_ptr<TfrxReportEngine>(TfrxReport *)> CreateEngine;
    std::function<std::unique_ptr<TfrxReportScript>(TfrxReport *)> CreateScript;
    // The window is owned by whoever shows it: the report for modal windows,
    // the window itself for modeless ones.
    std::function<TfrxReportPreviewWindow *(TfrxReport *)> CreatePreviewWindow;
    std::function<std::unique_ptr<TfrxReportProgressWindow>(TfrxReport *)> CreateProgressWindow;
    // Part makers by the name of the library that added them (adding again
    // under the same name replaces), made in the order first added.
    QList<std::pair<QString, TfrxReportPartMaker>> PartMakers;
    void AddPartMaker(const QString &Name, TfrxReportPartMaker Maker);
};

TfrxReportServices &frxReportServices();

// ---- Compression and encryption hooks -----------------------------------------------------

class TfrxCustomCompressor
{
public:
    virtual ~TfrxCustomCompressor() = default;
    // The stream that holds the decompressed data, or the data to compress.
    virtual QIODevice *Stream() = 0;
    // True when it recognised and decompressed Source into Stream().
    virtual bool Decompress(QIODevice *Source) = 0;
    // Writes Stream()'s data compressed to Dest.
    virtual void Compress(QIODevice *Dest) = 0;
    bool IsFR3File = true;
};

class TfrxCustomCrypter
{
public:
    virtual ~TfrxCustomCrypter() = default;
    virtual QIODevice *Stream() = 0;
    virtual bool Decrypt(QIODevice *Source, const QByteArray &Key) = 0;
    virtual void Crypt(QIODevice *Dest, const QByteArray &Key) = 0;
};

using TfrxCompressorFactory = std::function<std::unique_ptr<TfrxCustomCompressor>()>;
using TfrxCrypterFactory = std::function<std::unique_ptr<TfrxCustomCrypter>()>;

// The current compressor / encryptor class (none by default). Setting one
// answers the previous one, so that it can be put back.
TfrxCompressorFactory frxSetCompressorClass(TfrxCompressorFactory Factory);
TfrxCrypterFactory frxSetCrypterClass(TfrxCrypterFactory Factory);
const TfrxCompressorFactory &frxCompressorClass();
const TfrxCrypterFactory &frxCrypterClass();

// ---- Export filters ----------------------------------------------------------------------

class TfrxCustomExportFilter
{
public:
    // Registers the filter in the global filter list unless `NoRegister`.
    explicit TfrxCustomExportFilter(bool NoRegister = false);
    virtual ~TfrxCustomExportFilter();
    TfrxCustomExportFilter(const TfrxCustomExportFilter &) = delete;
    TfrxCustomExportFilter &operator=(const TfrxCustomExportFilter &) = delete;

    virtual QString GetDescription() const { return QString(); }
    // The steps driven by the prepared pages store.
    virtual bool ShowModal() { return true; }
    virtual bool Start() { return true; }
    virtual void StartPage(TfrxComponent *Page, int Index) { (void)Page; (void)Index; }
    virtual void ExportObject(TfrxComponent *Obj) { (void)Obj; }
    virtual void FinishPage(TfrxComponent *Page, int Index) { (void)Page; (void)Index; }
    virtual void Finish() {}

    bool ShowDialog = true;
    QString FileName;
    bool ExportNotPrintable = false;
    bool UseFileCache = true;
    QString DefaultPath;
    bool ShowProgress = true;
    bool OverwritePrompt = false;
    double CreationTime = 0;
    bool DataOnly = false;
    QString OnBeginExport;
    TfrxReport *Report = nullptr;
    // The pages to export: only the preview's current page, or the pages
    // listed as a page-range text ("1,3,5-12"; empty: all).
    bool CurPage = false;
    QString PageNumbers;
    // Page headers after the first page and page footers before the last
    // page are left out.
    bool SuppressPageHeadersFooters = false;

private:
    bool FRegistered = false;
};

// The registered export filters, in creation order.
const QList<TfrxCustomExportFilter *> &frxExportFilters();
