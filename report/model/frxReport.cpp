/*
 * TfrxReport holds a report definition and runs it. Loading passes the stream through an optional
 * decompressor and then an optional decrypter, clears the report and reads it with a serializer
 * set up by ConfigureSerializer. It then puts back host settings that a file must not change and
 * checks the password. Saving builds the same chain in reverse. The engine, the script and the
 * prepared pages are made on first use by factories in frxReportServices and may be absent, so
 * each caller checks them. RefuseWhileRunning guards the calls that would replace state a running
 * engine uses.
 */
#include "report/model/frxReport.h"

#include <QBuffer>
#include <QHash>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <mutex>

#include "common/frxFormat.h"
#include "common/frxRes.h"
#include "common/frxXML.h"
#include "platform/frxFiles.h"
#include "platform/frxIniFile.h"
#include "platform/frxPrompts.h"
#include "platform/frxSettings.h"
#include "report/model/frxComponentUtils.h"
#include "report/model/frxPages.h"
#include "report/model/frxXMLSerializer.h"
#include "report/print/frxPrinter.h"

namespace {

QString res(const char *key)
{
    return frxResources().Get(QString::fromLatin1(key));
}

QString notAvailable(const char *what)
{
    return QStringLiteral("The %1 is not available").arg(QString::fromLatin1(what));
}

// The chain of ancestor files being loaded on this thread, to refuse a
// report that names itself (directly or through others) as its ancestor.
thread_local QStringList tlsTemplateChain;

// Clear assigns these names to FSysVariables each time.
const QStringList kSysVariables = {QStringLiteral("Date"),       QStringLiteral("Time"),
                                   QStringLiteral("Page"),       QStringLiteral("Page#"),
                                   QStringLiteral("TotalPages"), QStringLiteral("TotalPages#"),
                                   QStringLiteral("Line"),       QStringLiteral("Line#"),
                                   QStringLiteral("CopyName#")};

// The event property (script procedure name) of an object, by name; empty when absent.
QString eventOf(const TfrxComponent *c, QStringView prop)
{
    // The property is found through the class's property table. A property that exists but has no
    // string getter also gives an empty name.
    if (!c)
        return QString();
    const TfrxPropInfo *p = c->ClassInfo().FindProp(prop);
    if (!p || !p->GetStr)
        return QString();
    return p->GetStr(*c);
}

// Copies the attribute text and the children of `from` into `to` (whose
// name stays).
void copyXMLContent(const TfrxXMLItem *from, TfrxXMLItem *to)
{
    // Children are appended to `to`, so any children it already has are kept. The recursion is as
    // deep as the tree.
    to->SetText(from->Text());
    for (int i = 0; i < from->Count(); ++i) {
        const TfrxXMLItem *child = from->Items(i);
        copyXMLContent(child, to->Add(child->Name()));
    }
}

QVariant objArg(TfrxComponent *c)
{
    // The script receives the object as a bare pointer wrapped in a QVariant; the variant does not
    // own it.
    return QVariant::fromValue(static_cast<void *>(c));
}

} // namespace

// ---- Services and hooks ------------------------------------------------------------------

TfrxReportServices &frxReportServices()
{
    static TfrxReportServices s;
    return s;
}

void TfrxReportServices::AddPartMaker(const QString &Name, TfrxReportPartMaker Maker)
{
    // A maker whose name is already listed is replaced in place and keeps its position. New names
    // are appended, so parts are made in the order their names were first registered.
    for (auto &m : PartMakers)
        if (m.first == Name) {
            m.second = std::move(Maker);
            return;
        }
    PartMakers.append({Name, std::move(Maker)});
}

namespace {
TfrxCompressorFactory &compressorSlot()
{
    static TfrxCompressorFactory f;
    return f;
}
TfrxCrypterFactory &crypterSlot()
{
    static TfrxCrypterFactory f;
    return f;
}
QList<TfrxCustomExportFilter *> &exportFilters()
{
    static QList<TfrxCustomExportFilter *> l;
    return l;
}
} // namespace

TfrxCompressorFactory frxSetCompressorClass(TfrxCompressorFactory Factory)
{
    // The previous factory is handed back so that a caller can put it back later. With an empty
    // factory, loading and saving skip compression.
    TfrxCompressorFactory prev = std::move(compressorSlot());
    compressorSlot() = std::move(Factory);
    return prev;
}

TfrxCrypterFactory frxSetCrypterClass(TfrxCrypterFactory Factory)
{
    TfrxCrypterFactory prev = std::move(crypterSlot());
    crypterSlot() = std::move(Factory);
    return prev;
}

const TfrxCompressorFactory &frxCompressorClass()
{
    return compressorSlot();
}

const TfrxCrypterFactory &frxCrypterClass()
{
    return crypterSlot();
}

TfrxCustomExportFilter::TfrxCustomExportFilter(bool NoRegister)
{
    // The filter joins the global list unless NoRegister is set. FRegistered ensures the
    // destructor removes only a filter that was added.
    if (!NoRegister) {
        exportFilters().append(this);
        FRegistered = true;
    }
}

TfrxCustomExportFilter::~TfrxCustomExportFilter()
{
    if (FRegistered)
        exportFilters().removeAll(this);
}

const QList<TfrxCustomExportFilter *> &frxExportFilters()
{
    return exportFilters();
}

// ---- Passwords -------------------------------------------------------------------------

QString frxEncodePassword(const QString &Password)
{
    // Each UTF-16 unit is moved down by 10, and frxDecodePassword moves it up by 10. The
    // arithmetic wraps at 65536, so decoding an encoded string always gives the original back. For
    // example, 'a' (97) becomes 'W' (87).
    QString r = Password;
    for (QChar &c : r)
        c = QChar(char16_t(c.unicode() - 10));
    return r;
}

QString frxDecodePassword(const QString &Stored)
{
    QString r = Stored;
    for (QChar &c : r)
        c = QChar(char16_t(c.unicode() + 10));
    return r;
}

// ---- Class table ------------------------------------------------------------------------

FRX_IMPLEMENT_COMPONENT(TfrxReport, TfrxComponent)

void TfrxReport::DeclareProperties(TfrxDeclare<TfrxReport> &d)
{
    using R = TfrxReport;
    // Each entry ties a property name in files to its getter and setter. ScriptText is held as a
    // list but stored as one text, joined on writing and split again on reading.
    d.Str("Version", &R::Version, &R::SetVersion);
    d.Str("ParentReport", &R::ParentReport, &R::SetParentReport);
    d.Ref("DataSet", &R::DataSet, &R::SetDataSet);
    d.Str("DataSetName", &R::DataSetName, &R::SetDataSetName);
    d.Bool("DotMatrixReport", &R::DotMatrixReport, &R::SetDotMatrixReport).Default(false);
    d.Object("EngineOptions", &R::EngineOptions);
    d.Str("IniFile", &R::IniFile, &R::SetIniFile);
    d.Bool("OldStyleProgress", &R::OldStyleProgress, &R::SetOldStyleProgress).Default(false);
    d.Object("PreviewOptions", &R::PreviewOptions);
    d.Object("PrintOptions", &R::PrintOptions);
    d.Object("ReportOptions", &R::ReportOptions);
    d.Str("ScriptLanguage", &R::ScriptLanguage, &R::SetScriptLanguage);
    d.Str(
        "ScriptText", [](const R &r) { return frxStringListText(r.ScriptText()); },
        [](R &r, const QString &v) { r.SetScriptText(frxStringListFromText(v)); }, TfrxPropKind::StringList);
    d.Bool("ShowProgress", &R::ShowProgress, &R::SetShowProgress).Default(true);
    d.Bool("StoreInDFM", &R::StoreInDFM, &R::SetStoreInDFM).Default(true);
    d.Event(
        "OnRunDialogs", [](const R &r) { return r.OnRunDialogs; }, [](R &r, const QString &v) { r.OnRunDialogs = v; });
    d.Event(
        "OnStartReport", [](const R &r) { return r.OnStartReport; },
        [](R &r, const QString &v) { r.OnStartReport = v; });
    d.Event(
        "OnStopReport", [](const R &r) { return r.OnStopReport; }, [](R &r, const QString &v) { r.OnStopReport = v; });
    d.Event(
        "OnReportPrint", [](const R &r) { return r.OnReportPrint; },
        [](R &r, const QString &v) { r.OnReportPrint = v; });
}

void frxRegisterReportClass()
{
    // This is called from frxRegisterReportClasses. It also registers the option and collection
    // classes the report's properties use.
    TfrxClassRegistry::Instance().Register(TfrxReport::StaticClassInfo());
    frxRegisterReportOptionClasses();
    frxRegisterReportCollectionClasses();
}

// ---- Creation and destruction ----------------------------------------------------------------

TfrxReport::TfrxReport(TfrxComponent *AOwner) : TfrxComponent(AOwner)
{
    // The owned helpers are made first, then the parts in PartMakers order, where a maker that
    // answers null adds nothing. Clear comes last and sets the definition defaults; its
    // RefuseWhileRunning check finds FEngine still null at that point.
    FDataSets = std::make_unique<TfrxReportDataSets>(this);
    FEnabledDataSets = std::make_unique<TfrxReportDataSets>(this);
    FVariables = std::make_unique<TfrxVariables>();
    FStyles = std::make_unique<TfrxStyles>(this);
    FEngineOptions = std::make_unique<TfrxEngineOptions>();
    FPreviewOptions = std::make_unique<TfrxPreviewOptions>();
    FPrintOptions = std::make_unique<TfrxPrintOptions>();
    FReportOptions = std::make_unique<TfrxReportOptions>();
    FReportOptions->Report = this;
    FIniFile = QStringLiteral("\\Software\\Velmora");
    FShowProgress = true;
    FStoreInDFM = true;
    SetComponentStyle(ComponentStyle() | frxBit(csHandlesNestedProperties));
    for (const auto &m : frxReportServices().PartMakers)
        if (m.second)
            if (std::unique_ptr<TfrxReportPart> part = m.second(this))
                FParts.push_back(std::move(part));
    FTimer = std::make_unique<QTimer>();
    FTimer->setInterval(50);
    // The timer fires only after being started. OnTimer stops it before preparing, so each start
    // leads to at most one preparation.
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { OnTimer(); });
    Clear();
}

TfrxReport::~TfrxReport()
{
    // The timer is stopped first so that no preparation can start while the report is being torn
    // down.
    FTimer->stop();
    // Children first (ancestor ones too), while the members they may use exist.
    ClearAncestorFlags();
    TfrxComponent::Clear();
    if (FPreviewForm) {
        // Both pointers are cleared before Close, so a PreviewWindowDestroyed call made during
        // Close finds nothing left to clear.
        TfrxReportPreviewWindow *w = FPreviewForm;
        FPreviewForm = nullptr;
        FPreview = nullptr;
        w->Close();
    }
    FPreview = nullptr;
    // This drops the free-notification link with the dataset.
    SetDataSet(nullptr);
    // Last made, first gone.
    while (!FParts.empty())
        FParts.pop_back();
}

TfrxPage *TfrxReport::Pages(int Index) const
{
    // The answer is null for an index out of range and for a child that is not a TfrxPage.
    if (Index < 0 || Index >= Objects().size())
        return nullptr;
    return frx_cast<TfrxPage>(Objects().at(Index));
}

TfrxReportEngine *TfrxReport::Engine()
{
    // The engine is made once through the service factory. Without a factory it stays null, and
    // every later call tries again.
    if (!FEngine && frxReportServices().CreateEngine)
        FEngine = frxReportServices().CreateEngine(this);
    return FEngine.get();
}

TfrxReportPreviewPages *TfrxReport::PreviewPages()
{
    if (!FPreviewPages && frxReportServices().CreatePreviewPages)
        FPreviewPages = frxReportServices().CreatePreviewPages(this);
    return FPreviewPages.get();
}

std::unique_ptr<TfrxReportPreviewPages> TfrxReport::ExchangePreviewPages(std::unique_ptr<TfrxReportPreviewPages> Pages)
{
    RefuseWhileRunning("exchange the prepared pages of");
    // PreviewPages is called first so that the pages handed back are the report's own, made if
    // needed, rather than null.
    PreviewPages();
    std::swap(FPreviewPages, Pages);
    return Pages;
}

TfrxReportScript *TfrxReport::Script()
{
    if (!FScript && frxReportServices().CreateScript)
        FScript = frxReportServices().CreateScript(this);
    return FScript.get();
}

QString TfrxReport::GetDescription() const
{
    return QStringLiteral("Report");
}

// ---- Errors ---------------------------------------------------------------------------

void TfrxReport::AddError(const QString &Line)
{
    // FErrors is kept sorted ignoring case, and a line equal to one already present ignoring case
    // is dropped. For example, adding "b" and then "A" gives ["A", "b"]; adding "a" after that
    // changes nothing.
    auto less = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    auto it = std::lower_bound(FErrors.begin(), FErrors.end(), Line, less);
    if (it != FErrors.end() && it->compare(Line, Qt::CaseInsensitive) == 0)
        return;
    FErrors.insert(it, Line);
}

void TfrxReport::AppendLoadErrors(const QStringList &Lines)
{
    for (const QString &l : Lines)
        AddError(l);
}

void TfrxReport::ReportErrors()
{
    if (FErrors.isEmpty())
        return;
    // All lines are shown in one message under a heading, separated by CRLF. FErrors is not
    // cleared here.
    ShowError(res("clErrors") + QStringLiteral("\r\n") + FErrors.join(QStringLiteral("\r\n")));
}

void TfrxReport::ShowError(const QString &Text)
{
    frxCommonErrorHandler(FEngineOptions->NewSilentMode, Text);
}

// ---- Properties ----------------------------------------------------------------------------

void TfrxReport::SetDataSet(TfrxComponent *Value)
{
    // Setting the same value again does nothing, so the notification link is never doubled. The
    // link lets Notification clear FDataSet when the dataset goes away.
    if (FDataSet == Value)
        return;
    if (FDataSet)
        FDataSet->RemoveFreeNotification(this);
    FDataSet = Value;
    if (FDataSet)
        FDataSet->FreeNotification(this);
}

void TfrxReport::SetDataSetName(const QString &Value)
{
    FDataSetName = Value;
    // An empty name keeps the current dataset.
    if (!Value.isEmpty())
        SetDataSet(FindDataSet(FDataSet, Value));
}

void TfrxReport::SetTerminated(bool Value)
{
    FTerminated = Value;
    // Terminate is passed on only to a script that already exists. Setting the flag to false does
    // nothing to the script.
    if (Value && FScript)
        FScript->Terminate();
}

void TfrxReport::Notification(TfrxComponent *AComponent, TfrxOperation Operation)
{
    TfrxComponent::Notification(AComponent, Operation);
    // Only removals matter here: the removed component is dropped from FDataSet and from both
    // dataset lists.
    if (Operation != opRemove)
        return;
    if (AComponent == FDataSet)
        FDataSet = nullptr;
    FDataSets->Remove(AComponent);
    FEnabledDataSets->Remove(AComponent);
}

TfrxComponent *TfrxReport::FindDataSetInReport(TfrxComponent *DataSet, const QString &DSName) const
{
    // With UseGlobalDataSetList set, the search is not limited to FDataSets. Otherwise only
    // datasets listed in the report are found, and an unlisted name gives null.
    if (FEngineOptions->UseGlobalDataSetList)
        return frxFindDataSet(frx_cast<TfrxDataSet>(DataSet), DSName, this);
    TfrxDataSetItem *item = FDataSets->Find(DSName);
    return item ? item->DataSet() : nullptr;
}

// ---- Clear ------------------------------------------------------------------------------------

void TfrxReport::ClearAncestorFlags()
{
    SetAncestor(false);
    frxForEachBelow(this, [](TfrxComponent *c) { c->SetAncestor(false); });
}

void TfrxReport::RefuseWhileRunning(const char *What) const
{
    // The engine holds pointers into the definition, its store and its
    // script while it runs: replacing any of them from the report's own
    // script would pull the ground from under it.
    if (FEngine && FEngine->Running())
        throw EfrxError(QStringLiteral("Cannot %1 the report while it is being prepared").arg(QLatin1String(What)));
}

void TfrxReport::Clear()
{
    // Clear resets only the definition. The file name, errors, INI path, preview and progress
    // flags stay as they were; LoadFromStream saves and restores the latter itself.
    RefuseWhileRunning("clear");
    TfrxComponent::Clear();
    FDataSets->Clear();
    FVariables->Clear();
    FStyles->Clear();
    FEngineOptions->Clear();
    FPreviewOptions->Clear();
    FPrintOptions->Clear();
    FReportOptions->Clear();
    SetDataSet(nullptr);
    FDataSetName.clear();
    FDotMatrixReport = false;
    FParentReportObject.reset();
    FParentReport.clear();
    // The children are already gone at this point, so in effect only the report's own flag is
    // reset.
    ClearAncestorFlags();
    FScriptLanguage = QStringLiteral("PascalScript");
    FScriptText = {QStringLiteral("begin"), QString(), QStringLiteral("end.")};
    FSysVariables = kSysVariables;
    OnRunDialogs.clear();
    OnStartReport.clear();
    OnStopReport.clear();
    // A definition loaded next must not run the previous one's print procedure.
    OnReportPrint.clear();
    // Custom data kept from the previous load is dropped so that it is not written out with
    // another definition.
    FCustomData.reset();
}

// ---- Loading -------------------------------------------------------------------------------------

void TfrxReport::ConfigureSerializer(TfrxXMLSerializer &s)
{
    // The ancestor lookup is installed only when an ancestor report is loaded.
    if (FParentReportObject)
        s.OnGetAncestor = [this](const QString &name) { return GetAncestor(name); };
    // Custom data that no host reads is kept as it was read and written back
    // unchanged, so that a resave does not lose it.
    if (OnGetCustomData) {
        s.OnGetCustomData = OnGetCustomData;
    } else {
        // Each custom item read replaces FCustomData, so only the last one is kept.
        s.OnGetCustomData = [this](TfrxXMLItem *item) {
            FCustomData = std::make_unique<TfrxXMLItem>(item->Name());
            copyXMLContent(item, FCustomData.get());
        };
    }
    if (OnSaveCustomData)
        s.OnSaveCustomData = OnSaveCustomData;
    else if (FCustomData)
        s.OnSaveCustomData = [this](TfrxXMLItem *item) { copyXMLContent(FCustomData.get(), item); };
}

void TfrxReport::LoadFromStream(QIODevice *Stream)
{
    // The steps run in this order: decompress, decrypt, clear and read, restore host settings,
    // check the password. FErrors is emptied first so that only this load's errors are reported.
    RefuseWhileRunning("load");
    FErrors.clear();
    QIODevice *source = Stream;

    std::unique_ptr<TfrxCustomCompressor> compressor;
    if (frxCompressorClass()) {
        compressor = frxCompressorClass()();
        if (compressor) {
            compressor->IsFR3File = true;
            // The position is remembered so that a stream that is not compressed is rewound, and
            // the decrypter then sees the original bytes.
            const qint64 pos = source->pos();
            try {
                if (compressor->Decompress(source)) {
                    source = compressor->Stream();
                    source->seek(0);
                } else {
                    source->seek(pos);
                }
            } catch (const std::exception &) {
                AddError(res("clDecompressError"));
                ReportErrors();
                return;
            }
        }
    }

    // HiddenPassword is tried as the decryption key. CheckPassword also accepts it without asking.
    FReportOptions->Password = FReportOptions->HiddenPassword;
    bool decrypted = false;
    std::unique_ptr<TfrxCustomCrypter> crypter;
    if (frxCrypterClass()) {
        crypter = frxCrypterClass()();
        if (crypter) {
            const qint64 pos = source->pos();
            try {
                if (crypter->Decrypt(source, FReportOptions->Password.toUtf8())) {
                    source = crypter->Stream();
                    source->seek(0);
                    decrypted = true;
                } else {
                    source->seek(pos);
                }
            } catch (const std::exception &) {
                AddError(res("clDecryptError"));
                ReportErrors();
                return;
            }
        }
    }

    // These settings belong to the host, not the file. They are copied before Clear and reading
    // replace them, and put back afterwards.
    TfrxEngineOptions engineCopy;
    engineCopy.Assign(FEngineOptions.get());
    TfrxPreviewOptions previewCopy;
    previewCopy.Assign(FPreviewOptions.get());
    const QString iniFile = FIniFile;
    TfrxReportPreviewWindow *preview = FPreview;
    const bool oldStyle = FOldStyleProgress, showProgress = FShowProgress, storeInDFM = FStoreInDFM;

    QStringList readErrors;
    try {
        Clear();
        // The lock is taken only in thread-safe mode and only while reading. The unique_lock
        // releases it when the try block ends, also on a throw.
        std::unique_lock<std::recursive_mutex> lock(frxCS, std::defer_lock);
        if (FEngineOptions->EnableThreadSafe)
            lock.lock();
        frxLoadComponentFromStream(this, source, &readErrors, [this](TfrxXMLSerializer &s) { ConfigureSerializer(s); });
    } catch (const TfrxInvalidXMLException &e) {
        // After decryption, a parse failure is reported as a wrong password rather than as the
        // parser's message.
        AddError(decrypted ? QStringLiteral("Invalid password") : e.Message());
    } catch (const EfrxError &e) {
        AddError(e.Message());
    } catch (const std::exception &e) {
        AddError(QString::fromUtf8(e.what()));
    }
    AppendLoadErrors(readErrors);

    // The compressor and crypter own the streams that `source` may point to, so they are released
    // only after reading is done.
    compressor.reset();
    crypter.reset();
    // Even a failed or empty load leaves the report with a data page.
    EnsureDataPage();
    {
        // Three engine options come from the file and the rest from before the load. For example,
        // a file's DoublePass stays, but its UseFileCache is replaced by the value the report had
        // before loading.
        const bool convertNulls = FEngineOptions->ConvertNulls, ignoreDiv = FEngineOptions->IgnoreDevByZero,
                   doublePass = FEngineOptions->DoublePass;
        FEngineOptions->Assign(&engineCopy);
        FEngineOptions->ConvertNulls = convertNulls;
        FEngineOptions->IgnoreDevByZero = ignoreDiv;
        FEngineOptions->DoublePass = doublePass;
    }
    {
        // The outline, thumbnail and PagesInCache settings come from the file; every other preview
        // option is the host's earlier value.
        TfrxPreviewOptions loaded;
        loaded.Assign(FPreviewOptions.get());
        FPreviewOptions->Assign(&previewCopy);
        FPreviewOptions->OutlineVisible = loaded.OutlineVisible;
        FPreviewOptions->OutlineWidth = loaded.OutlineWidth;
        FPreviewOptions->OutlineExpand = loaded.OutlineExpand;
        FPreviewOptions->PagesInCache = loaded.PagesInCache;
        FPreviewOptions->ThumbnailVisible = loaded.ThumbnailVisible;
    }
    FIniFile = iniFile;
    FPreview = preview;
    FOldStyleProgress = oldStyle;
    FShowProgress = showProgress;
    FStoreInDFM = storeInDFM;
    // Without decryption, the file holds the password in frxEncodePassword form, so it is turned
    // back here. After decryption, the password is already the key in plain form.
    if (!decrypted)
        FReportOptions->Password = frxDecodePassword(FReportOptions->Password);

    // When ReportOptions Info is set after reading, the definition is cleared again and no errors
    // are shown.
    if (FReportOptions->Info) {
        Clear();
        return;
    }
    // CheckPassword, and so its dialog, is consulted only when the report is not reloading, not in
    // thread-safe mode and not decrypted.
    if (FReloading || FEngineOptions->EnableThreadSafe || decrypted || CheckPassword()) {
        // An ancestor read while this report is being read reports with it.
        if (!FReloading && !FLoadingAncestor)
            ReportErrors();
    } else {
        // Nothing of a report whose password was not given stays in memory.
        AddError(res("Invalid password"));
        Clear();
        ReportErrors();
    }
}

bool TfrxReport::CheckPassword()
{
    // No question is asked when there is no password, or when it equals the one last accepted or
    // saved (PrevPassword) or HiddenPassword. An accepted typed password becomes PrevPassword, so
    // reloading the same report does not ask again.
    TfrxReportOptions &o = *FReportOptions;
    if (o.Password.isEmpty() || o.Password == o.PrevPassword || o.Password == o.HiddenPassword)
        return true;
    QString typed;
    // The password dialog's caption and prompt (string-table entries 5000 and 5001).
    const bool ok = frxPasswordDialog(nullptr, frxGet(5000), frxGet(5001), typed, frxGet(1), frxGet(2));
    if (!ok || typed != o.Password)
        return false;
    o.PrevPassword = o.Password;
    return true;
}

void TfrxReport::EnsureDataPage()
{
    // The method returns at once when any child is already a data page.
    for (TfrxComponent *c : Objects())
        if (c->InheritsFrom(TfrxDataPage::StaticClassInfo()))
            return;
    TfrxDataPage *page = new TfrxDataPage(this);
    // The new page is named "Data" unless that name is taken, in which case it gets a unique name.
    if (FindObject(QStringLiteral("Data")))
        page->CreateUniqueName();
    else
        page->SetName(QStringLiteral("Data"));
    // The data page comes first.
    page->SetIndex(0);
    // Non-visual components found elsewhere go onto the data page, in a row,
    // in the order of the tree. Judged once per class: a report holds
    // thousands of objects of a few classes.
    QHash<const TfrxClassInfo *, bool> dialogClass;
    const TfrxClassInfo *lastClass = nullptr;
    bool lastIsDialog = false;
    // lastClass short-cuts runs of objects of one class; the hash keeps the answer for every other
    // class seen.
    auto isDialogComponent = [&](const TfrxComponent *c) {
        const TfrxClassInfo *cls = &c->ClassInfo();
        if (cls != lastClass) {
            auto it = dialogClass.find(cls);
            if (it == dialogClass.end())
                it = dialogClass.insert(cls, c->InheritsFrom(u"TfrxDialogComponent"));
            lastClass = cls;
            lastIsDialog = *it;
        }
        return lastIsDialog;
    };
    QList<TfrxComponent *> found;
    // Matches are collected before any is moved, so reparenting does not change the tree while it
    // is being walked.
    frxForEachBelow(this, [&](TfrxComponent *c) {
        if (isDialogComponent(c))
            found.append(c);
    });
    // Moved components are spaced 64 apart on one row at top 20: the first at left 60, then 124,
    // 188 and so on.
    int x = 60;
    for (TfrxComponent *c : found) {
        c->SetParent(page);
        c->SetLeft(x);
        c->SetTop(20);
        x += 64;
    }
}

bool TfrxReport::LoadFromFile(const QString &FileName, bool ExceptionIfNotFound)
{
    RefuseWhileRunning("load");
    // The report is cleared and its file name emptied even when the file is missing. A missing
    // file with ExceptionIfNotFound false loads nothing and answers false; with true, opening it
    // fails and throws. FFileName is set before reading so that ancestor links are looked up
    // beside this file.
    Clear();
    FFileName.clear();
    const bool exists = QFileInfo(FileName).isFile();
    if (exists || ExceptionIfNotFound) {
        QFile f(FileName);
        if (!f.open(QIODevice::ReadOnly))
            throw EfrxError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
        FFileName = FileName;
        LoadFromStream(&f);
    }
    // The answer tells whether the file existed, and is true even when loading reported errors.
    return exists;
}

// ---- Saving ------------------------------------------------------------------------------------------

void TfrxReport::SaveToStream(QIODevice *Stream, bool SaveChildren, bool SaveDefaultValues, bool Streaming)
{
    std::unique_ptr<TfrxCustomCompressor> compressor;
    std::unique_ptr<TfrxCustomCrypter> crypter;
    QIODevice *dest = Stream;
    // The serializer writes into the crypter's stream if there is one, else the compressor's, else
    // Stream. Afterwards the crypter encrypts into the compressor's stream or Stream, and the
    // compressor compresses into Stream. The layers are therefore the reverse of loading, which
    // decompresses first and decrypts second.
    if (FReportOptions->Compressed && frxCompressorClass()) {
        compressor = frxCompressorClass()();
        if (compressor) {
            compressor->IsFR3File = true;
            dest = compressor->Stream();
        }
    }
    if (!FReportOptions->Password.isEmpty() && frxCrypterClass()) {
        crypter = frxCrypterClass()();
        if (crypter)
            dest = crypter->Stream();
    }
    const QString password = FReportOptions->Password;
    // PrevPassword becomes the saved password, so reloading this report does not ask for it.
    FReportOptions->PrevPassword = password;
    // Without a crypter, the shifted form of the password is written. restore puts the plain value
    // back afterwards, also when writing throws.
    if (!crypter)
        FReportOptions->Password = frxEncodePassword(password);
    TfrxReportPreviewWindow *preview = FPreview;
    // The preview pointer is set aside while writing and restored afterwards, on failure too.
    FPreview = nullptr;
    auto restore = [&] {
        FPreview = preview;
        FReportOptions->Password = password;
    };
    try {
        frxSaveComponentToStream(this, dest, SaveChildren, SaveDefaultValues, Streaming,
                                 [this](TfrxXMLSerializer &s) { ConfigureSerializer(s); });
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (crypter)
        crypter->Crypt(compressor ? compressor->Stream() : Stream, password.toUtf8());
    if (compressor)
        compressor->Compress(Stream);
}

void TfrxReport::SaveToFile(const QString &FileName)
{
    if (!FParentReport.isEmpty()) {
        // The link is stored relative to the new file's folder: an absolute
        // one, and a relative one that was found next to the report's old
        // file (saving into another folder would break it otherwise).
        const bool driveAbsolute = FParentReport.size() > 1 && FParentReport.at(1) == u':';
        QString target;
        if (driveAbsolute || QDir::isAbsolutePath(FParentReport)) {
            target = FParentReport;
        } else if (!OnLoadTemplate) {
            target = TemplateBesideFile(FParentReport);
        }
        if (!target.isEmpty())
            FParentReport = QFileInfo(FileName).absoluteDir().relativeFilePath(target);
    }
    // Written into the temporary file as it is made: a report with a large
    // text is never held in memory a second time as its file.
    QString error;
    // FFileName changes only when the write succeeds; a failure throws with the reason.
    if (!frxWriteFileAtomic(FileName, [&](QIODevice *d) { SaveToStream(d, true); }, &error))
        throw EfrxError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, error));
    FFileName = FileName;
}

void TfrxReport::WriteNestedProperties(TfrxXMLItem *Item)
{
    TfrxReport *anc = FParentReportObject.get();
    // Each collection is written only when it is not empty. Variables and styles are passed the
    // ancestor's list, if any; datasets never are.
    if (FDataSets->Count() > 0)
        frxWriteCollection(FDataSets.get(), QStringLiteral("Datasets"), Item, this, nullptr);
    if (FVariables->Count() > 0)
        frxWriteCollection(FVariables.get(), QStringLiteral("Variables"), Item, this,
                           anc ? anc->Variables() : nullptr);
    if (FStyles->Count() > 0)
        frxWriteCollection(FStyles.get(), QStringLiteral("Styles"), Item, this, anc ? anc->Styles() : nullptr);
}

bool TfrxReport::ReadNestedProperty(TfrxXMLItem *Item)
{
    const QString &n = Item->Name();
    TfrxReport *anc = FParentReportObject.get();
    // Item names match case-insensitively. Other items answer false and are left to the caller.
    // With an ancestor, the datasets read from the ancestor are cleared, so the file's list
    // replaces them.
    if (n.compare(QLatin1String("Datasets"), Qt::CaseInsensitive) == 0) {
        if (anc)
            FDataSets->Clear();
        frxReadCollection(FDataSets.get(), Item, this, nullptr);
        return true;
    }
    if (n.compare(QLatin1String("Variables"), Qt::CaseInsensitive) == 0) {
        frxReadCollection(FVariables.get(), Item, this, anc ? anc->Variables() : nullptr);
        return true;
    }
    if (n.compare(QLatin1String("Styles"), Qt::CaseInsensitive) == 0) {
        frxReadCollection(FStyles.get(), Item, this, anc ? anc->Styles() : nullptr);
        return true;
    }
    return false;
}

// ---- Settings, folders, printer ------------------------------------------------------------------------

std::unique_ptr<TfrxSettingsStore> TfrxReport::GetIniFile() const
{
    return frxOpenSettings(FIniFile);
}

QString TfrxReport::GetApplicationFolder() const
{
    // This is the application's folder when an application object exists, otherwise the current
    // folder, and it always ends in '/'.
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

void TfrxReport::SelectPrinter()
{
    TfrxPrinters &printers = frxPrinters();
    // The printer changes only when its name is known; otherwise the current printer stays.
    const int i = printers.IndexOf(FPrintOptions->Printer);
    if (i >= 0)
        printers.SetPrinterIndex(i);
}

// ---- Inheritance ---------------------------------------------------------------------------------------

TfrxComponent *TfrxReport::GetAncestor(const QString &Name) const
{
    TfrxReport *anc = FParentReportObject.get();
    if (!anc)
        return nullptr;
    // An empty name or the report's own name means the ancestor report itself. Otherwise the
    // answer is the ancestor's object of that name.
    if (Name.isEmpty() || Name == this->Name())
        return anc;
    return anc->FindObject(Name);
}

QString TfrxReport::TemplateBesideFile(const QString &Name) const
{
    // The path is relative to the folder of FFileName. The answer is empty when there is no file
    // name or neither spelling exists; for example, "sub\base.fr3" is retried as "sub/base.fr3".
    if (FFileName.isEmpty())
        return QString();
    const QDir dir = QFileInfo(FFileName).absoluteDir();
    const QString p = dir.filePath(Name);
    if (QFileInfo(p).isFile())
        return p;
    // Files written elsewhere may use backslashes as separators.
    const QString q = dir.filePath(QString(Name).replace(u'\\', u'/'));
    if (QFileInfo(q).isFile())
        return q;
    return QString();
}

QString TfrxReport::ResolveTemplateName(const QString &Name) const
{
    if (QDir::isAbsolutePath(Name))
        return Name;
    const QString beside = TemplateBesideFile(Name);
    // An absolute name is used as given, then a file beside the report is tried, and last a path
    // in the application folder, which is not checked for existence.
    return beside.isEmpty() ? GetApplicationFolder() + Name : beside;
}

void TfrxReport::SetParentReport(const QString &Value)
{
    FParentReportObject.reset();
    if (Value.isEmpty()) {
        ClearAncestorFlags();
        FParentReport.clear();
        return;
    }
    // The ancestor is read into this report itself with LoadFromFile, which replaces the whole
    // definition. A copy then becomes FParentReportObject, and every object is flagged as
    // ancestor.
    const QString fileName = FFileName;
    const QString resolved = OnLoadTemplate ? Value : ResolveTemplateName(Value);
    // An absolute path is the key, so relative and absolute spellings of one file match in the
    // chain.
    const QString key = QFileInfo(resolved).absoluteFilePath();
    if (tlsTemplateChain.contains(key)) {
        // A report cannot be its own ancestor; the link is kept as written.
        AddError(QStringLiteral("The ancestor report \"%1\" refers back to itself").arg(Value));
        FParentReport = Value;
        return;
    }
    // The key is pushed before loading and popped in restore on both paths, so nested links met
    // while loading see it. For a chain A→B→A, loading B finds A's key and stops there.
    tlsTemplateChain.append(key);
    bool loaded = true;
    const bool wasLoadingAncestor = FLoadingAncestor;
    FLoadingAncestor = IsLoading();
    auto restore = [&] {
        tlsTemplateChain.removeLast();
        // LoadFromFile sets FFileName to the ancestor's file, so the report's own name is put back
        // here.
        FFileName = fileName;
        FLoadingAncestor = wasLoadingAncestor;
    };
    try {
        if (OnLoadTemplate)
            OnLoadTemplate(this, Value);
        else
            loaded = frxIsPlainFile(resolved) && LoadFromFile(resolved);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // The ancestor's own error lines name its file.
    if (!FErrors.isEmpty()) {
        QStringList lines;
        // The swap empties FErrors, so the prefixed lines are not dropped as duplicates of the old
        // ones. For example, an ancestor "base.fr3" gives lines such as "base.fr3: <line>".
        lines.swap(FErrors);
        for (const QString &l : lines)
            AddError(Value + QStringLiteral(": ") + l);
    }
    if (!loaded) {
        AddError(QStringLiteral("Cannot find the ancestor report \"%1\"").arg(Value));
        // The link is kept even when loading fails, so saving writes it back.
        FParentReport = Value;
        return;
    }
    auto copy = std::make_unique<TfrxReport>();
    // The copy never shows errors, and it carries the report's password as HiddenPassword.
    copy->EngineOptions()->NewSilentMode = simSilent;
    copy->ReportOptions()->HiddenPassword = FReportOptions->Password;
    copy->AssignAll(this);
    for (TfrxComponent *c : copy->Objects())
        if (TfrxReportPage *p = frx_cast<TfrxReportPage>(c))
            p->SetPaperSize(256);
    FParentReportObject = std::move(copy);
    SetAncestor(true);
    for (TfrxComponent *c : AllObjects())
        c->SetAncestor(true);
    FParentReport = Value;
}

bool TfrxReport::InheritFromTemplate(const QString &TemplateName, TfrxInheriteMode InheriteMode)
{
    // The method refuses a template that is the report's own file or that is not a file. It
    // snapshots the report into a copy, loads the template as ancestor and rebuilds the copy's
    // objects on top. It then redirects references and merges the script, datasets, variables and
    // styles. restore rebuilds the report from the copy after a failure or cancel.
    const QFileInfo tmpl(TemplateName);
    if (!FFileName.isEmpty()) {
        // canonicalFilePath is empty for files that do not exist, hence the non-empty check.
        const QString a = tmpl.canonicalFilePath(), b = QFileInfo(FFileName).canonicalFilePath();
        if (!a.isEmpty() && a == b)
            return false;
    }
    if (!tmpl.isFile())
        return false;

    // The report as it is now.
    auto copy = std::make_unique<TfrxReport>();
    copy->EngineOptions()->NewSilentMode = simSilent;
    copy->ReportOptions()->HiddenPassword = FReportOptions->Password;
    copy->AssignAll(this);
    const QString fileName = FFileName;
    TfrxReportOptions ownOptions;
    ownOptions.Assign(FReportOptions.get());

    auto restore = [&] {
        ClearAncestorFlags();
        FParentReportObject.reset();
        FParentReport.clear();
        Clear();
        AssignAll(copy.get());
        FFileName = fileName;
    };

    QString rel = tmpl.absoluteFilePath();
    // The link is relative to the report's folder when the report has a file name, and absolute
    // otherwise.
    if (!FFileName.isEmpty())
        rel = QFileInfo(FFileName).absoluteDir().relativeFilePath(rel);
    SetParentReport(rel);
    if (!FParentReportObject) {
        restore();
        return false;
    }

    TfrxInheriteMode mode = InheriteMode;
    // The question is asked only when names clash: Yes renames, No drops and Cancel restores. Data
    // pages are left out of the check, since every report has one.
    if (mode == imDefault) {
        QStringList dups;
        for (TfrxComponent *c : copy->AllObjects())
            if (!c->InheritsFrom(TfrxDataPage::StaticClassInfo()) && FindObject(c->Name()))
                dups << c->Name();
        if (!dups.isEmpty()) {
            const TfrxMsgButton b = frxMessageBox(
                QStringLiteral("The template already has objects named %1.\r\nYes: give the report's objects new "
                               "names. No: drop the report's objects of these names.")
                    .arg(dups.join(QStringLiteral(", "))),
                QStringLiteral("Inheritance"), TfrxMsgIcon::Question, mbYes | mbNo | mbCancel, mbYes);
            if (b == mbCancel) {
                restore();
                return false;
            }
            mode = b == mbYes ? imRename : imDelete;
        }
    }

    QHash<QString, QString> renames;
    QList<QPair<TfrxComponent *, TfrxComponent *>> made;
    // The copy's children are rebuilt depth-first under dst. The copy's data page is not rebuilt:
    // its children go onto the report's existing data page, the last one found. On a clash,
    // imDelete skips the object and all below it; otherwise the new object gets a unique name,
    // recorded in renames. Classes without Create are skipped together with their subtree.
    std::function<void(TfrxComponent *, TfrxComponent *)> recreate = [&](TfrxComponent *src, TfrxComponent *dst) {
        for (TfrxComponent *s : src->Objects()) {
            if (s->InheritsFrom(TfrxDataPage::StaticClassInfo()) && dst == this) {
                TfrxComponent *dp = nullptr;
                for (TfrxComponent *c : Objects())
                    if (c->InheritsFrom(TfrxDataPage::StaticClassInfo()))
                        dp = c;
                if (dp) {
                    recreate(s, dp);
                    continue;
                }
            }
            // FindObject also sees objects rebuilt earlier in this pass, so clashes with them
            // count too.
            const bool taken = FindObject(s->Name()) != nullptr;
            if (taken && mode == imDelete)
                continue;
            TfrxComponent *d = s->ClassInfo().Create ? s->ClassInfo().Create(dst) : nullptr;
            if (!d)
                continue;
            d->Assign(s);
            if (taken) {
                d->CreateUniqueName();
                renames.insert(s->Name(), d->Name());
            } else {
                d->SetName(s->Name());
            }
            made.append(qMakePair(s, d));
            recreate(s, d);
        }
    };
    recreate(copy.get(), this);

    // References follow the objects (and their new names).
    for (const auto &[s, d] : made) {
        for (const TfrxPropInfo &p : d->ClassInfo().Props) {
            if (p.Kind != TfrxPropKind::Reference || !p.GetRef || !p.SetRef)
                continue;
            TfrxComponent *r = p.GetRef(*s);
            TfrxComponent *target = r;
            if (r && r->Report() == copy.get())
                target = FindObject(renames.value(r->Name(), r->Name()));
            p.SetRef(*d, target);
        }
    }

    // The report keeps its own script; the template's follows as a comment.
    const QStringList parentScript = FScriptText;
    QStringList script = copy->ScriptText();
    const QString lang = copy->ScriptLanguage();
    // The comment marks follow the report's language. For any other language, the marker line and
    // the template's script are added without comment marks.
    QString open, close;
    if (lang.compare(QLatin1String("C++Script"), Qt::CaseInsensitive) == 0 ||
        lang.compare(QLatin1String("JScript"), Qt::CaseInsensitive) == 0) {
        open = QStringLiteral("/*");
        close = QStringLiteral("*/");
    } else if (lang.compare(QLatin1String("PascalScript"), Qt::CaseInsensitive) == 0) {
        open = QStringLiteral("{");
        close = QStringLiteral("}");
    } else if (lang.compare(QLatin1String("BasicScript"), Qt::CaseInsensitive) == 0) {
        open = close = QStringLiteral("/\\");
    }
    if (!open.isEmpty())
        script << open;
    script << QStringLiteral("**********Script from parent report**********");
    script << parentScript;
    if (!close.isEmpty())
        script << close;
    FScriptText = script;
    FScriptLanguage = lang;

    // Data sources by name; variables and styles the template lacks.
    for (int i = 0; i < copy->DataSets()->Count(); ++i) {
        const TfrxDataSetItem *it = copy->DataSets()->Items(i);
        if (!FDataSets->FindByDataSetName(it->DataSetName())) {
            TfrxDataSetItem *n = FDataSets->Add(it->DataSet());
            n->SetDataSetName(it->DataSetName());
        }
    }
    for (int i = 0; i < copy->Variables()->Count(); ++i) {
        const TfrxVariable *v = copy->Variables()->Items(i);
        if (FVariables->IndexOf(v->Name) < 0) {
            TfrxVariable *n = FVariables->Add();
            n->Name = v->Name;
            n->Value = v->Value;
        }
    }
    for (int i = 0; i < copy->Styles()->Count(); ++i) {
        const TfrxStyleItem *s = copy->Styles()->Items(i);
        if (!FStyles->Find(s->Name()))
            FStyles->Add()->Assign(s);
    }
    // The template's report options are replaced by the report's own.
    FReportOptions->Assign(&ownOptions);
    FFileName = fileName;
    return true;
}

// ---- Running -----------------------------------------------------------------------------------------------

bool TfrxReport::PrepareReport(bool ClearLastReport)
{
    RefuseWhileRunning("prepare");
    if (ClearLastReport && PreviewPages())
        PreviewPages()->Clear();
    FErrors.clear();
    FTerminated = false;
    bool result = false;

    // Each listed dataset item whose dataset is gone adds an error and stops the run.
    for (int i = 0; i < FDataSets->Count(); ++i)
        if (!FDataSets->Items(i)->DataSet())
            AddError(Format(res("clDSNotExist"), {FDataSets->Items(i)->DataSetName()}));
    if (FErrors.isEmpty() && (!Engine() || !Script() || !PreviewPages()))
        AddError(notAvailable("report engine"));

    if (FErrors.isEmpty()) {
        std::unique_ptr<QIODevice> snapshot;
        QString password;
        int splicing = 0;
        // With DestroyForms set, the definition is saved before the run and reloaded after it.
        // This undoes changes made to it during the run. The password is cleared so that the
        // snapshot is not encrypted. The password and SplicingLine values from before the run are
        // put back after the reload.
        if (FEngineOptions->DestroyForms) {
            password = FReportOptions->Password;
            splicing = FPrintOptions->SplicingLine;
            FReportOptions->Password.clear();
            if (FEngineOptions->UseFileCache) {
                const QString dir = FEngineOptions->TempDir.isEmpty() ? QDir::tempPath() : FEngineOptions->TempDir;
                // The snapshot goes to a temporary file in TempDir or the system temp folder. A
                // memory buffer is used when the file cache is off or the file cannot be opened.
                auto f = std::make_unique<QTemporaryFile>(dir + QStringLiteral("/frXXXXXX"));
                if (f->open())
                    snapshot = std::move(f);
            }
            if (!snapshot) {
                auto b = std::make_unique<QBuffer>();
                b->open(QIODevice::ReadWrite);
                snapshot = std::move(b);
            }
            SaveToStream(snapshot.get(), true);
        }

        try {
            if (OnBeginDoc)
                OnBeginDoc(this);
            if (PrepareScript()) {
                if (OnAfterScriptCompile)
                    OnAfterScriptCompile(this);
                if (Script()->HasMainStatements())
                    Script()->Execute();
                // A main statement of the script may set Terminated. The engine then does not run,
                // and the result stays false with no error.
                if (!FTerminated) {
                    if (Engine()->Run(true, false, nullptr)) {
                        if (OnEndDoc)
                            OnEndDoc(this);
                        result = true;
                    } else if (FPreviewForm) {
                        FPreviewForm->Close();
                    }
                }
            }
        } catch (const EfrxError &e) {
            AddError(e.Message());
        } catch (const std::exception &e) {
            AddError(QString::fromUtf8(e.what()));
        }

        if (snapshot) {
            // FReloading keeps LoadFromStream from asking for the password and from showing
            // errors. The run's errors are saved and put back, because LoadFromStream empties
            // FErrors. Exceptions from the reload are ignored.
            const QStringList kept = FErrors;
            FReloading = true;
            try {
                snapshot->seek(0);
                LoadFromStream(snapshot.get());
            } catch (...) {
            }
            FReloading = false;
            FReportOptions->Password = password;
            FPrintOptions->SplicingLine = splicing;
            snapshot.reset();
            FErrors = kept;
        }
    }

    // Any error makes the result false and is shown.
    if (!FErrors.isEmpty()) {
        result = false;
        ReportErrors();
    }
    return result;
}

bool TfrxReport::PreparePage(TfrxReportPage *APage)
{
    if (!Engine()) {
        FErrors.clear();
        AddError(notAvailable("report engine"));
        ReportErrors();
        return false;
    }
    // This runs the engine for one page and compiles no script here.
    return Engine()->Run(false, false, APage);
}

bool TfrxReport::PrepareScript(TfrxReport *ActiveReport)
{
    if (!ActiveReport)
        ActiveReport = this;
    if (!Script()) {
        AddError(notAvailable("script interpreter"));
        return false;
    }
    // The ancestor's script is prepared first, recursively, with the same ActiveReport, and
    // becomes this script's parent.
    if (FParentReportObject)
        FParentReportObject->PrepareScript(ActiveReport);
    if (Engine())
        Engine()->ClearNotifyList();
    TfrxReportScript *script = Script();
    script->ClearItems(ActiveReport);
    script->SetParent(FParentReportObject ? FParentReportObject->Script() : nullptr);

    const QList<TfrxComponent *> all = AllObjects();
    for (TfrxComponent *c : all) {
        TfrxComponent *obj = c;
        // When preparing for another report, the object prepared is ActiveReport's object of the
        // same name; objects it lacks are skipped. Ancestor-flagged objects are prepared but not
        // added to this script.
        if (ActiveReport != this) {
            obj = nullptr;
            for (TfrxComponent *o : ActiveReport->AllObjects())
                if (o->Name() == c->Name()) {
                    obj = o;
                    break;
                }
            if (!obj)
                continue;
        }
        obj->SetIsDesigning(false);
        obj->BeforeStartReport();
        if (!c->IsAncestor())
            script->AddObject(c->Name(), obj);
    }
    script->AddHostObject(QStringLiteral("Report"), ActiveReport, QStringLiteral("TfrxReport"));
    script->AddHostObject(QStringLiteral("Engine"), ActiveReport->Engine(), QStringLiteral("TfrxEngine"));
    script->AddHostObject(QStringLiteral("Outline"),
                          ActiveReport->PreviewPages() ? ActiveReport->PreviewPages()->OutlineObject() : nullptr,
                          QStringLiteral("TfrxCustomOutline"));
    script->AddVariable(QStringLiteral("Value"), QStringLiteral("Variant"));
    script->AddVariable(QStringLiteral("Self"), QStringLiteral("TfrxView"));
    static const char *const methods[] = {
        "function Get(Name: String): Variant",
        "procedure Set(Name: String; Value: Variant)",
        "macrofunction IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant",
        "macrofunction SUM(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant",
        "macrofunction AVG(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant",
        "macrofunction MIN(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant",
        "macrofunction MAX(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant",
        "macrofunction COUNT(Band: Variant = 0; Flags: Integer = 0): Variant",
    };
    for (const char *m : methods)
        script->AddMethod(QString::fromLatin1(m));
    // Functions from AddFunction follow the built-in declarations, in the order they were added.
    for (const TFunction &f : FFunctions)
        script->AddMethod(f.Declaration);
    LocalValue = QVariant();
    SelfValue = QVariant();
    if (!script->Compile(FScriptText, FScriptLanguage)) {
        AddError(Format(res("clScrError"), {script->ErrorPos(), script->ErrorMsg()}));
        return false;
    }
    return true;
}

QVariant TfrxReport::Calc(const QString &Expr, TfrxReportScript *AScript)
{
    if (!Script())
        throw EfrxError(notAvailable("script interpreter"));
    // Calc and CalcFromScript differ only in the last flag passed to the script. Both throw when
    // there is no script.
    return Script()->Calc(Expr, AScript, false);
}

QVariant TfrxReport::CalcFromScript(const QString &Expr)
{
    if (!Script())
        throw EfrxError(notAvailable("script interpreter"));
    return Script()->Calc(Expr, nullptr, true);
}

bool TfrxReport::DoGetValue(const QString &Name, QVariant &Value)
{
    // The answer is false when there is no script.
    return Script() && Script()->GetValue(Name, Value);
}

void TfrxReport::AddFunction(const QString &FuncName, const QString &Category, const QString &Description)
{
    FFunctions.append(TFunction{FuncName, Category, Description});
}

void TfrxReport::OnTimer()
{
    FTimer->stop();
    PrepareReport(false);
}

void TfrxReport::ShowReport(bool ClearLastReport)
{
    RefuseWhileRunning("show");
    if (ClearLastReport && PreviewPages())
        PreviewPages()->Clear();
    // The timer prepares inside the preview's own loop; without a preview
    // window the report is prepared here, so that its pages are there.
    const bool previewWindow = FPreview || frxReportServices().CreatePreviewWindow;
    // With a preview and new-style progress, preparation is left to the timer and the preview is
    // shown at once. Otherwise the report is prepared here, and the preview is shown only when
    // that succeeds.
    if (!FOldStyleProgress && previewWindow) {
        FTimer->start();
    } else if (!PrepareReport(false)) {
        return;
    }
    ShowPreparedReport();
}

void TfrxReport::ShowPreparedReport()
{
    FPreviewForm = nullptr;
    // An embedded preview is only initialised; no window is made.
    if (FPreview) {
        FPreview->Init(this);
        return;
    }
    TfrxReportPreviewWindow *w =
        frxReportServices().CreatePreviewWindow ? frxReportServices().CreatePreviewWindow(this) : nullptr;
    if (!w) {
        // The preparation waiting for the window's loop happens here instead,
        // so that the pages are there all the same.
        const bool pending = FTimer->isActive();
        FTimer->stop();
        // A failed preparation has already reported its errors, so the method returns without
        // adding the missing-window error.
        if (pending && !PrepareReport(false))
            return;
        FErrors.clear();
        AddError(notAvailable("preview window"));
        ReportErrors();
        return;
    }
    FPreview = w;
    FPreviewForm = w;
    w->Init(this);
    if (OnPreview)
        OnPreview(this);
    if (FPreviewOptions->Modal) {
        // A modal window is deleted after ShowModal, and the pointers are cleared. A modeless
        // window stays referenced until PreviewWindowDestroyed.
        std::unique_ptr<TfrxReportPreviewWindow> owned(w);
        w->ShowModal();
        FTimer->stop();
        FPreviewForm = nullptr;
        FPreview = nullptr;
    } else {
        w->ShowModeless(!FPreviewOptions->MDIChild);
    }
}

void TfrxReport::PreviewWindowDestroyed(TfrxReportPreviewWindow *Window)
{
    if (FPreviewForm == Window)
        FPreviewForm = nullptr;
    if (FPreview == Window)
        FPreview = nullptr;
}

bool TfrxReport::Print()
{
    // Export below follows the same steps. Without prepared pages, the report is prepared first,
    // and a failed preparation answers false.
    if (!PreviewPages()) {
        FErrors.clear();
        AddError(notAvailable("print run"));
        ReportErrors();
        return false;
    }
    // Nothing prepared yet: the report is prepared first.
    if (PreviewPages()->Count() == 0 && !PrepareReport())
        return false;
    return PreviewPages()->Print();
}

bool TfrxReport::Export(TfrxCustomExportFilter *Filter)
{
    if (!PreviewPages()) {
        FErrors.clear();
        AddError(notAvailable("export"));
        ReportErrors();
        return false;
    }
    if (PreviewPages()->Count() == 0 && !PrepareReport())
        return false;
    return PreviewPages()->Export(Filter);
}

// ---- Script events --------------------------------------------------------------------------------------------

void TfrxReport::DoNotifyEvent(TfrxComponent *Obj, const QString &EventName, bool RunAlways)
{
    // Events run only while the engine runs, unless RunAlways is set. An empty name or a missing
    // script does nothing.
    if (EventName.isEmpty() || !(RunAlways || (FEngine && FEngine->Running())) || !Script())
        return;
    QList<QVariant> args{objArg(Obj)};
    Script()->CallProcedure(EventName, args);
}

void TfrxReport::DoParamEvent(const QString &EventName, QList<QVariant> &Params, bool RunAlways)
{
    if (EventName.isEmpty() || !(RunAlways || (FEngine && FEngine->Running())) || !Script())
        return;
    Script()->CallProcedure(EventName, Params);
}

void TfrxReport::DoBeforePrint(TfrxReportComponent *c)
{
    if (OnBeforePrint)
        OnBeforePrint(c);
    if (c)
        DoNotifyEvent(c, c->OnBeforePrint);
}

void TfrxReport::DoAfterPrint(TfrxReportComponent *c)
{
    if (OnAfterPrint)
        OnAfterPrint(c);
    if (c)
        DoNotifyEvent(c, c->OnAfterPrint);
}

void TfrxReport::DoPreviewClick(TfrxComponent *v, int Button, TfrxShiftState Shift, bool &Modified, bool DblClick)
{
    const TfrxReportComponent *rc = frx_cast<TfrxReportComponent>(v);
    const QString ev = rc ? (DblClick ? rc->OnPreviewDblClick : rc->OnPreviewClick) : QString();
    if (!ev.isEmpty()) {
        // Modified is passed at index 3 and read back, so the script can change it, and the host
        // handler then sees the script's value.
        QList<QVariant> args{objArg(v), Button, int(Shift), Modified};
        DoParamEvent(ev, args, true);
        if (args.size() > 3)
            Modified = args.at(3).toBool();
    }
    if (DblClick) {
        if (OnDblClickObject)
            OnDblClickObject(v, Button, Shift, Modified);
    } else if (OnClickObject) {
        OnClickObject(v, Button, Shift, Modified);
    }
}

void TfrxReport::DoMouseEnter(TfrxComponent *Sender, bool &Refresh)
{
    // The host handler runs before the script. The script's Refresh is read back at index 1; if
    // the list has fewer items, value() gives false.
    if (OnMouseEnter)
        OnMouseEnter(Sender, this);
    const QString ev = eventOf(Sender, u"OnMouseEnter");
    if (!ev.isEmpty()) {
        QList<QVariant> args{objArg(Sender), Refresh};
        DoParamEvent(ev, args, true);
        Refresh = args.value(1).toBool();
    }
}

void TfrxReport::DoMouseLeave(TfrxComponent *Sender, bool &Refresh)
{
    if (OnMouseLeave)
        OnMouseLeave(Sender, this);
    const QString ev = eventOf(Sender, u"OnMouseLeave");
    if (!ev.isEmpty()) {
        QList<QVariant> args{objArg(Sender), Refresh};
        DoParamEvent(ev, args, true);
        Refresh = args.value(1).toBool();
    }
}

void TfrxReport::DoMouseUp(TfrxComponent *Sender, int X, int Y, int Button, TfrxShiftState Shift, bool &Refresh)
{
    const QString ev = eventOf(Sender, u"OnMouseUp");
    if (ev.isEmpty())
        return;
    QList<QVariant> args{objArg(Sender), X, Y, Button, int(Shift), Refresh};
    DoParamEvent(ev, args, true);
    Refresh = args.value(5).toBool();
}

// ---- Progress ----------------------------------------------------------------------------------------------------

QString TfrxReport::ProgressText(TfrxProgressType Type, int Progress) const
{
    const char *key = "prRunning";
    switch (Type) {
    case ptRunning:
        // During the first of two passes, the running text uses its own key.
        if (FEngineOptions->DoublePass && FEngine && FEngine->FirstPass())
            key = "prRunningFirst";
        break;
    case ptExporting: key = "prExporting"; break;
    case ptPrinting: key = "prPrinting"; break;
    }
    return Format(res(key), {Progress});
}

void TfrxReport::InternalOnProgressStart(TfrxProgressType Type)
{
    // In thread-safe mode nothing happens here, not even the host callbacks.
    if (FEngineOptions->EnableThreadSafe)
        return;
    if (OnProgressStart)
        OnProgressStart(this, Type, 0);
    // A progress window is made for running only with old-style progress; otherwise running
    // progress goes to the preview. processEvents lets pending events, such as the window's
    // cancel, be handled.
    if (FShowProgress && (FOldStyleProgress || Type != ptRunning)) {
        FProgress.reset();
        if (frxReportServices().CreateProgressWindow)
            FProgress = frxReportServices().CreateProgressWindow(this);
    }
    if (Type == ptRunning && FPreview)
        FPreview->ProgressStart();
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void TfrxReport::InternalOnProgress(TfrxProgressType Type, int Progress)
{
    if (FEngineOptions->EnableThreadSafe)
        return;
    if (OnProgress)
        OnProgress(this, Type, Progress);
    if (FProgress) {
        FProgress->SetMessage(ProgressText(Type, Progress));
        // Cancelling in the progress window sets Terminated, which also stops the script.
        if (FProgress->Terminated())
            SetTerminated(true);
    }
    if (Type == ptRunning && FPreview)
        FPreview->Progress(Progress - 1);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void TfrxReport::InternalOnProgressStop(TfrxProgressType Type)
{
    if (FEngineOptions->EnableThreadSafe)
        return;
    if (OnProgressStop)
        OnProgressStop(this, Type, 0);
    FProgress.reset();
    if (Type == ptRunning && FPreview)
        FPreview->ProgressStop();
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void TfrxReport::SetProgressMessage(const QString &Value, bool IsHint)
{
    // A hint goes only to the preview form's hint area, never to the progress window.
    if (FProgress && !IsHint)
        FProgress->SetMessage(Value);
    if (FPreviewForm) {
        if (IsHint)
            FPreviewForm->SetHintMessage(Value);
        else
            FPreviewForm->SetStatusMessage(Value);
    }
}
