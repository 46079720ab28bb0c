#pragma once

// The report object: the root of a report definition and the object through
// which a program uses the report engine. It owns its pages (its children),
// the option objects, the data source, variable and style collections, the
// script text, the error list, and (through frxReportInterfaces.h) the
// engine, the store of prepared pages and the script program.
//
// Errors of one load or run are collected in Errors (sorted, without
// duplicates) and reported once, all together, by EngineOptions'
// NewSilentMode: a message box titled "Error" through the prompts object,
// nothing, or an EfrxError carrying the text.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

#include "report/model/frxComponent.h"
#include "report/model/frxDataSets.h"
#include "report/model/frxReportCollections.h"
#include "report/model/frxReportInterfaces.h"
#include "report/model/frxReportOptions.h"

class QIODevice;
class TfrxPage;
class TfrxReportPage;
class TfrxSettingsStore;
class TfrxXMLItem;
class TfrxXMLSerializer;

enum TfrxInheriteMode { imDefault, imDelete, imRename };

// Shift state byte of preview clicks: bit 0 shift, 1 alt, 2 ctrl, 3 left,
// 4 right, 5 middle button, 6 double click.
using TfrxShiftState = std::uint8_t;

class TfrxReport : public TfrxComponent
{
    FRX_DECLARE_CLASS(TfrxReport, TfrxComponent)
public:
    explicit TfrxReport(TfrxComponent *AOwner = nullptr);
    ~TfrxReport() override;

    // ---- Pages -------------------------------------------------------------
    int PagesCount() const { return int(Objects().size()); }
    TfrxPage *Pages(int Index) const;

    // ---- Owned members ---------------------------------------------------------
    TfrxReportDataSets *DataSets() const { return FDataSets.get(); }
    TfrxReportDataSets *EnabledDataSets() const { return FEnabledDataSets.get(); }
    TfrxVariables *Variables() const { return FVariables.get(); }
    TfrxStyles *Styles() const { return FStyles.get(); }
    TfrxEngineOptions *EngineOptions() const { return FEngineOptions.get(); }
    TfrxPreviewOptions *PreviewOptions() const { return FPreviewOptions.get(); }
    TfrxPrintOptions *PrintOptions() const { return FPrintOptions.get(); }
    TfrxReportOptions *ReportOptions() const { return FReportOptions.get(); }
    // Null until the engine library has installed its factories.
    TfrxReportEngine *Engine();
    TfrxReportPreviewPages *PreviewPages();
    // Puts another store of prepared pages in the report's place and answers
    // the one it held (the preview prepares a detail page into a store of
    // its own and then gives the report its store back).
    std::unique_ptr<TfrxReportPreviewPages> ExchangePreviewPages(std::unique_ptr<TfrxReportPreviewPages> Pages);
    TfrxReportScript *Script();

    // ---- Errors ------------------------------------------------------------------
    const QStringList &Errors() const { return FErrors; }
    // Adds a line keeping the list sorted; a line already present is ignored.
    void AddError(const QString &Line);
    void ClearErrors() { FErrors.clear(); }
    const QStringList &SysVariables() const { return FSysVariables; }

    // ---- Published properties ------------------------------------------------------
    QString Version() const { return QStringLiteral("5.1.1"); }
    void SetVersion(const QString &) {}
    const QString &ParentReport() const { return FParentReport; }
    // Loads the ancestor report and marks everything as inherited (see the source).
    void SetParentReport(const QString &Value);
    TfrxComponent *DataSet() const { return FDataSet; }
    void SetDataSet(TfrxComponent *Value);
    const QString &DataSetName() const { return FDataSetName; }
    void SetDataSetName(const QString &Value);
    bool DotMatrixReport() const { return FDotMatrixReport; }
    void SetDotMatrixReport(bool v) { FDotMatrixReport = v; }
    const QString &IniFile() const { return FIniFile; }
    void SetIniFile(const QString &v) { FIniFile = v; }
    bool OldStyleProgress() const { return FOldStyleProgress; }
    void SetOldStyleProgress(bool v) { FOldStyleProgress = v; }
    const QString &ScriptLanguage() const { return FScriptLanguage; }
    void SetScriptLanguage(const QString &v) { FScriptLanguage = v; }
    const QStringList &ScriptText() const { return FScriptText; }
    void SetScriptText(const QStringList &v) { FScriptText = v; }
    bool ShowProgress() const { return FShowProgress; }
    void SetShowProgress(bool v) { FShowProgress = v; }
    bool StoreInDFM() const { return FStoreInDFM; }
    void SetStoreInDFM(bool v) { FStoreInDFM = v; }
    QString OnRunDialogs, OnStartReport, OnStopReport, OnReportPrint;

    // ---- Further state -------------------------------------------------------------
    const QString &FileName() const { return FFileName; }
    void SetFileName(const QString &v) { FFileName = v; }
    bool Terminated() const { return FTerminated; }
    // Setting true also stops the running script and engine.
    void SetTerminated(bool Value);
    bool Modified = false;
    // An attached preview control; not stored.
    TfrxReportPreviewWindow *Preview() const { return FPreview; }
    void SetPreview(TfrxReportPreviewWindow *v) { FPreview = v; }
    TfrxReportPreviewWindow *PreviewForm() const { return FPreviewForm; }
    // The private copy of the ancestor report, or null.
    TfrxReport *ParentReportObject() const { return FParentReportObject.get(); }
    QVariant LocalValue, SelfValue;

    // ---- Loading and saving -------------------------------------------------------------
    void Clear() override;
    void LoadFromStream(QIODevice *Stream) override;
    void SaveToStream(QIODevice *Stream, bool SaveChildren = true, bool SaveDefaultValues = false,
                      bool Streaming = false) override;
    // Answers whether the file existed. A missing file raises EfrxError only
    // when ExceptionIfNotFound; the report is cleared either way.
    bool LoadFromFile(const QString &FileName, bool ExceptionIfNotFound = false);
    // Replaces the file atomically; raises EfrxError when it cannot be written.
    void SaveToFile(const QString &FileName);

    void WriteNestedProperties(TfrxXMLItem *Item) override;
    bool ReadNestedProperty(TfrxXMLItem *Item) override;
    void AppendLoadErrors(const QStringList &Lines) override;
    bool ThreadSafeLoading() const override { return FEngineOptions->EnableThreadSafe; }
    // With EngineOptions.UseGlobalDataSetList: frxFindDataSet for this report;
    // otherwise the source of DataSets.Find(DSName), or null.
    TfrxComponent *FindDataSetInReport(TfrxComponent *DataSet, const QString &DSName) const override;
    void Notification(TfrxComponent *AComponent, TfrxOperation Operation) override;
    QString GetDescription() const override;

    // ---- Data sources and styles (frxReportData.cpp) -----------------------------------
    // The source of DataSets.Find(Alias), or null.
    TfrxDataSet *GetDataset(const QString &Alias) const;
    // Splits `Source."Field"` at its first point followed by a quotation
    // mark: the source is GetDataset of the part before, the field the part
    // after without its last character. Without that pair both stay empty.
    void GetDatasetAndField(const QString &ComplexName, TfrxDataSet *&DataSet, QString &Field) const;
    // The source's user name when DataSets lists it; empty for none; else
    // the text "clDSNotIncl" ("(dataset is not included in Report.DataSets)").
    QString GetAlias(const TfrxDataSet *DataSet) const;
    // The sources of DataSets in order; with OnlyDB, user data sources
    // (TfrxUserDataSet and its descendants) are left out.
    void GetDataSetList(TfrxDataSetList &List, bool OnlyDB = false) const;
    // The sources a run may use: the global list with UseGlobalDataSetList,
    // else those of EnabledDataSets.
    void GetActiveDataSetList(TfrxDataSetList &List) const;
    // Replaces the styles by copies of Value's (none: no styles) and applies them.
    void SetStyles(const TfrxStyles *Value);

    // ---- Running ------------------------------------------------------------------------
    bool PrepareReport(bool ClearLastReport = true);
    bool PreparePage(TfrxReportPage *APage);
    // Opens the preview window (installed by the preview library) and
    // prepares inside its loop, the pages appearing as they are made;
    // without a window (a program with no widgets) it prepares at once and
    // then reports that the window is missing.
    void ShowReport(bool ClearLastReport = true);
    void ShowPreparedReport();
    // A modeless preview window calls this when it is destroyed.
    void PreviewWindowDestroyed(TfrxReportPreviewWindow *Window);
    // Print and Export prepare the report first when nothing is prepared yet.
    bool Print();
    bool Export(TfrxCustomExportFilter *Filter);
    bool PrepareScript(TfrxReport *ActiveReport = nullptr);
    // The value of an expression (through the script program: names first,
    // then the expression compiled in ScriptLanguage); AScript chooses whose
    // names are visible (null: the report's script). An error is added to
    // Errors, prefixed with CurObject, and raised as EfrxError.
    QVariant Calc(const QString &Expr, TfrxReportScript *AScript = nullptr);
    // Calc as a script's own Report.Calc calls it: the report's script, and
    // an error is only raised, as "Error in Calc expression:" + message.
    QVariant CalcFromScript(const QString &Expr);
    // Resolves a plain name (data field, system variable, report, global or
    // script variable ...); false when nothing has it.
    bool DoGetValue(const QString &Name, QVariant &Value);
    // The name of the object being evaluated, for error messages.
    QString CurObject;
    // The drill names of the drill-down groups that are expanded.
    QStringList DrillState;
    // Registers a host function with the script (see Part of the engine).
    void AddFunction(const QString &FuncName, const QString &Category = QString(),
                     const QString &Description = QString());
    // The functions added so far (declaration, category, description).
    struct TFunction { QString Declaration, Category, Description; };
    const QList<TFunction> &Functions() const { return FFunctions; }
    // Reports "The following error(s) have occured:" + CR LF + Errors through
    // NewSilentMode. Does nothing when Errors is empty.
    void ReportErrors();
    // Shows (or raises, or drops) one text by NewSilentMode.
    void ShowError(const QString &Text);

    // ---- Settings, folders, printer ----------------------------------------------------------
    std::unique_ptr<TfrxSettingsStore> GetIniFile() const;
    QString GetApplicationFolder() const;
    void SelectPrinter();

    // ---- Inheritance -----------------------------------------------------------------------------
    bool InheritFromTemplate(const QString &TemplateName, TfrxInheriteMode InheriteMode = imDefault);
    // The object of the ancestor copy that `c` is written against (null: none).
    TfrxComponent *GetAncestor(const QString &Name) const;

    // ---- Script events ------------------------------------------------------------------------------
    void DoNotifyEvent(TfrxComponent *Obj, const QString &EventName, bool RunAlways = false);
    void DoParamEvent(const QString &EventName, QList<QVariant> &Params, bool RunAlways = false);
    void DoBeforePrint(TfrxReportComponent *c);
    void DoAfterPrint(TfrxReportComponent *c);
    void DoPreviewClick(TfrxComponent *v, int Button, TfrxShiftState Shift, bool &Modified, bool DblClick);
    void DoMouseEnter(TfrxComponent *Sender, bool &Refresh);
    void DoMouseLeave(TfrxComponent *Sender, bool &Refresh);
    virtual void DoMouseUp(TfrxComponent *Sender, int X, int Y, int Button, TfrxShiftState Shift, bool &Refresh);

    // ---- Progress ------------------------------------------------------------------------------------
    virtual void InternalOnProgressStart(TfrxProgressType Type);
    virtual void InternalOnProgress(TfrxProgressType Type, int Progress);
    virtual void InternalOnProgressStop(TfrxProgressType Type);
    void SetProgressMessage(const QString &Value, bool IsHint = false);
    // The text shown at a progress step.
    QString ProgressText(TfrxProgressType Type, int Progress) const;

    // ---- Designer --------------------------------------------------------------------------------------
    // No designer is registered in this program: these do nothing.
    void DesignReport() {}
    void DesignReportInPanel(void *) {}
    void DesignPreviewPage() {}

    // ---- Host callbacks (not stored) ------------------------------------------------------------------------
    std::function<void(TfrxReportComponent *)> OnAfterPrint, OnBeforePrint;
    std::function<void(TfrxReport *)> OnBeginDoc, OnEndDoc, OnAfterScriptCompile, OnPreview, OnClosePreview;
    std::function<void(TfrxComponent *, int Button, TfrxShiftState, bool &Modified)> OnClickObject, OnDblClickObject;
    std::function<void(TfrxComponent *, int Button, TfrxShiftState, bool &Modified)> OnMouseOverObject;
    std::function<void(TfrxComponent *, TfrxReport *)> OnMouseEnter, OnMouseLeave;
    std::function<void(const QString &VarName, QVariant &Value)> OnGetValue;
    std::function<void(TfrxReport *, const QString &VarName, QVariant &Value)> OnNewGetValue;
    std::function<QVariant(const QString &MethodName, QList<QVariant> &Params)> OnUserFunction;
    // Builds the given report page in place of its band tree (the engine's
    // ShowBand, NewPage ... called from here).
    std::function<void(TfrxPage *)> OnManualBuild;
    std::function<void(TfrxReport *)> OnPrintReport, OnAfterPrintReport;
    std::function<void(TfrxReport *, int)> OnPrintPage;
    std::function<void(TfrxReport *, TfrxProgressType, int)> OnProgressStart, OnProgress, OnProgressStop;
    // Loads the ancestor report named by ParentReport; when set, it replaces
    // LoadFromFile for templates.
    std::function<void(TfrxReport *, const QString &TemplateName)> OnLoadTemplate, OnLoadDetailTemplate;
    std::function<void(TfrxXMLItem *)> OnGetCustomData, OnSaveCustomData;

    // The PrepareReport reload flag (no password prompt or error display).
    bool Reloading() const { return FReloading; }

private:
    // Raises EfrxError while the engine runs (What: "load", "clear" ...).
    void RefuseWhileRunning(const char *What) const;
    void EnsureDataPage();
    bool CheckPassword();
    void ConfigureSerializer(TfrxXMLSerializer &s);
    void ClearAncestorFlags();
    void OnTimer();
    QString ResolveTemplateName(const QString &Name) const;
    // The ancestor file `Name` found beside the report's own file; empty when
    // it is not there.
    QString TemplateBesideFile(const QString &Name) const;

    std::unique_ptr<TfrxReportDataSets> FDataSets, FEnabledDataSets;
    std::unique_ptr<TfrxVariables> FVariables;
    std::unique_ptr<TfrxStyles> FStyles;
    std::unique_ptr<TfrxEngineOptions> FEngineOptions;
    std::unique_ptr<TfrxPreviewOptions> FPreviewOptions;
    std::unique_ptr<TfrxPrintOptions> FPrintOptions;
    std::unique_ptr<TfrxReportOptions> FReportOptions;
    std::unique_ptr<TfrxReportPreviewPages> FPreviewPages;
    std::unique_ptr<TfrxReportEngine> FEngine;
    std::vector<std::unique_ptr<TfrxReportPart>> FParts; // kept for the libraries above
    std::unique_ptr<TfrxReportScript> FScript;
    std::unique_ptr<TfrxReportProgressWindow> FProgress;
    std::unique_ptr<TfrxReport> FParentReportObject;
    std::unique_ptr<QTimer> FTimer;

    QStringList FErrors;
    QStringList FSysVariables;
    QStringList FScriptText;
    QString FScriptLanguage;
    QString FParentReport;
    QString FDataSetName;
    QString FIniFile;
    QString FFileName;
    TfrxComponent *FDataSet = nullptr;
    TfrxReportPreviewWindow *FPreview = nullptr;
    TfrxReportPreviewWindow *FPreviewForm = nullptr;
    bool FDotMatrixReport = false;
    bool FOldStyleProgress = false;
    bool FShowProgress = true;
    bool FStoreInDFM = true;
    bool FTerminated = false;
    bool FReloading = false;
    bool FSettingParent = false;
    bool FLoadingAncestor = false;
    // The FrxCustomData element of the file read last, when no host read it.
    std::unique_ptr<TfrxXMLItem> FCustomData;
    QList<TFunction> FFunctions;
};

// Registers TfrxReport and the classes it owns by name.
void frxRegisterReportClass();

// The encoded form of a stored password (every character's code lowered by
// 10) and back.
QString frxEncodePassword(const QString &Password);
QString frxDecodePassword(const QString &Stored);
