/*
 * Gives the report's option objects and its picture their behaviour. The enum tables name each
 * value for the property system. The day-count clock dates the report. For each option class there
 * is a DeclareProperties table that pairs a property name with a getter and a setter, most of them
 * built by F, and often a default value. Clear resets chosen members, and Assign copies from an
 * object of the same class only. The picture keeps its raw stored bytes and decodes them only when
 * asked. frxRegisterReportOptionClasses registers the four option classes by name.
 */
#include "report/model/frxReportOptions.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageReader>

#include "common/frxRes.h"
#include "report/model/frxPages.h" // frxStringListText

const TfrxEnumType &frxSilentModeType()
{
    // The table is built once on first call, since static local initialisation happens once in
    // C++. Its names follow the order of the enum's values, as the preview button list shows
    // against its enum.
    static const TfrxEnumType t{QStringLiteral("TfrxSilentMode"),
                                {QStringLiteral("simMessageBoxes"), QStringLiteral("simSilent"),
                                 QStringLiteral("simReThrow")}};
    return t;
}

const TfrxEnumType &frxPreviewButtonType()
{
    // This table gives the names for the bits of the Buttons mask: bit 0 is pbPrint and bit 11 is
    // pbExportQuick. So frxDefaultPreviewButtons = 4095 = 2^12 − 1 sets pbPrint through
    // pbExportQuick and leaves the three pbNo… flags off.
    static const TfrxEnumType t{
        QStringLiteral("TfrxPreviewButton"),
        {QStringLiteral("pbPrint"), QStringLiteral("pbLoad"), QStringLiteral("pbSave"), QStringLiteral("pbExport"),
         QStringLiteral("pbZoom"), QStringLiteral("pbFind"), QStringLiteral("pbOutline"),
         QStringLiteral("pbPageSetup"), QStringLiteral("pbTools"), QStringLiteral("pbEdit"),
         QStringLiteral("pbNavigator"), QStringLiteral("pbExportQuick"), QStringLiteral("pbNoClose"),
         QStringLiteral("pbNoFullScreen"), QStringLiteral("pbNoEmail")}};
    return t;
}

const TfrxEnumType &frxZoomModeType()
{
    static const TfrxEnumType t{QStringLiteral("TfrxZoomMode"),
                                {QStringLiteral("zmDefault"), QStringLiteral("zmWholePage"),
                                 QStringLiteral("zmPageWidth"), QStringLiteral("zmManyPages")}};
    return t;
}

const TfrxEnumType &frxPrintModeType()
{
    static const TfrxEnumType t{QStringLiteral("TfrxPrintMode"),
                                {QStringLiteral("pmDefault"), QStringLiteral("pmSplit"), QStringLiteral("pmJoin"),
                                 QStringLiteral("pmScale")}};
    return t;
}

const TfrxEnumType &frxPrintPagesType()
{
    static const TfrxEnumType t{QStringLiteral("TfrxPrintPages"),
                                {QStringLiteral("ppAll"), QStringLiteral("ppOdd"), QStringLiteral("ppEven")}};
    return t;
}

double frxNowDateTime()
{
    // Only the epoch's date is used. The result is the whole days from it plus the local time of
    // day as a fraction. For example, 1900-01-01 12:00 gives 2 × 86400000 + 43200000 ms, which is
    // 2.5 days.
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 ms = epoch.date().daysTo(now.date()) * 86400000LL + now.time().msecsSinceStartOfDay();
    return double(ms) / 86400000.0;
}

namespace {
// A setter for a plain data member.
template <class C, class T>
auto F(T C::*m)
{
    // The member pointer is captured by value, so the setter stays valid after F returns; it is
    // used wherever a plain assignment is all a property needs.
    return [m](C &c, const T &v) { c.*m = v; };
}
} // namespace

// ---- Engine options --------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxEngineOptions, TfrxPersistent)

void TfrxEngineOptions::DeclareProperties(TfrxDeclare<TfrxEngineOptions> &d)
{
    using E = TfrxEngineOptions;
    d.Bool("ConvertNulls", &E::ConvertNulls, F(&E::ConvertNulls)).Default(true);
    d.Bool("DoublePass", &E::DoublePass, F(&E::DoublePass)).Default(false);
    d.Ord("MaxMemSize", &E::MaxMemSize, F(&E::MaxMemSize)).Default(10);
    d.Bool("PrintIfEmpty", &E::PrintIfEmpty, F(&E::PrintIfEmpty)).Default(true);
    // A stored SilentMode goes through SetSilentMode and so overwrites NewSilentMode with
    // simSilent or simMessageBoxes. Both names are declared over the same value.
    d.Bool("SilentMode", &E::SilentMode, &E::SetSilentMode).Default(false);
    d.Ord("NewSilentMode", &E::NewSilentMode, F(&E::NewSilentMode)).Enum(frxSilentModeType()).Default(simMessageBoxes);
    d.Str("TempDir", &E::TempDir, F(&E::TempDir));
    d.Bool("UseFileCache", &E::UseFileCache, F(&E::UseFileCache)).Default(false);
    d.Bool("IgnoreDevByZero", &E::IgnoreDevByZero, F(&E::IgnoreDevByZero)).Default(false);
}

TfrxEngineOptions::TfrxEngineOptions() = default;

void TfrxEngineOptions::Clear()
{
    ConvertNulls = true;
    DoublePass = false;
    IgnoreDevByZero = false;
}

void TfrxEngineOptions::Assign(const TfrxPersistent *Source)
{
    const TfrxEngineOptions *s = frx_cast<TfrxEngineOptions>(Source);
    // frx_cast gives null for a source of another class, so such a source, a null source or the
    // object itself leaves every member unchanged; the other Assign methods here follow the same
    // pattern.
    if (!s || s == this)
        return;
    ConvertNulls = s->ConvertNulls;
    DoublePass = s->DoublePass;
    MaxMemSize = s->MaxMemSize;
    PrintIfEmpty = s->PrintIfEmpty;
    // Copying NewSilentMode also carries SilentMode, which is only a view of it.
    NewSilentMode = s->NewSilentMode;
    TempDir = s->TempDir;
    UseFileCache = s->UseFileCache;
    IgnoreDevByZero = s->IgnoreDevByZero;
}

// ---- Preview options -------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxPreviewOptions, TfrxPersistent)

void TfrxPreviewOptions::DeclareProperties(TfrxDeclare<TfrxPreviewOptions> &d)
{
    using P = TfrxPreviewOptions;
    d.Bool("AllowEdit", &P::AllowEdit, F(&P::AllowEdit)).Default(true);
    // The 32-bit mask is declared as a set over frxPreviewButtonType under the set type name
    // TfrxPreviewButtons, with no default value.
    d.Ord("Buttons", &P::Buttons, F(&P::Buttons)).Set(frxPreviewButtonType(), QStringLiteral("TfrxPreviewButtons")).NoDefault();
    d.Bool("DoubleBuffered", &P::DoubleBuffered, F(&P::DoubleBuffered)).Default(true);
    d.Bool("Maximized", &P::Maximized, F(&P::Maximized)).Default(true);
    d.Bool("MDIChild", &P::MDIChild, F(&P::MDIChild)).Default(false);
    d.Bool("Modal", &P::Modal, F(&P::Modal)).Default(true);
    d.Bool("OutlineExpand", &P::OutlineExpand, F(&P::OutlineExpand)).Default(true);
    d.Bool("OutlineVisible", &P::OutlineVisible, F(&P::OutlineVisible)).Default(false);
    d.Ord("OutlineWidth", &P::OutlineWidth, F(&P::OutlineWidth)).Default(120);
    d.Ord("PagesInCache", &P::PagesInCache, F(&P::PagesInCache)).Default(50);
    d.Bool("ThumbnailVisible", &P::ThumbnailVisible, F(&P::ThumbnailVisible)).Default(false);
    d.Bool("ShowCaptions", &P::ShowCaptions, F(&P::ShowCaptions)).Default(false);
    // Zoom, unlike its neighbours, is declared without a default.
    d.Float("Zoom", &P::Zoom, F(&P::Zoom));
    d.Ord("ZoomMode", &P::ZoomMode, F(&P::ZoomMode)).Enum(frxZoomModeType()).Default(zmDefault);
    d.Bool("PictureCacheInFile", &P::PictureCacheInFile, F(&P::PictureCacheInFile)).Default(false);
}

void TfrxPreviewOptions::Clear()
{
    OutlineExpand = true;
    OutlineVisible = false;
    OutlineWidth = 120;
    PagesInCache = 50;
    ThumbnailVisible = false;
}

void TfrxPreviewOptions::Assign(const TfrxPersistent *Source)
{
    const TfrxPreviewOptions *s = frx_cast<TfrxPreviewOptions>(Source);
    if (!s || s == this)
        return;
    AllowEdit = s->AllowEdit;
    Buttons = s->Buttons;
    DoubleBuffered = s->DoubleBuffered;
    Maximized = s->Maximized;
    MDIChild = s->MDIChild;
    Modal = s->Modal;
    OutlineExpand = s->OutlineExpand;
    OutlineVisible = s->OutlineVisible;
    OutlineWidth = s->OutlineWidth;
    PagesInCache = s->PagesInCache;
    ThumbnailVisible = s->ThumbnailVisible;
    ShowCaptions = s->ShowCaptions;
    Zoom = s->Zoom;
    ZoomMode = s->ZoomMode;
    PictureCacheInFile = s->PictureCacheInFile;
    // RTLPreview is copied even though it is not among the declared properties.
    RTLPreview = s->RTLPreview;
}

// ---- Print options ---------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxPrintOptions, TfrxPersistent)

void TfrxPrintOptions::DeclareProperties(TfrxDeclare<TfrxPrintOptions> &d)
{
    using P = TfrxPrintOptions;
    d.Ord("Copies", &P::Copies, F(&P::Copies)).Default(1);
    d.Bool("Collate", &P::Collate, F(&P::Collate)).Default(true);
    d.Str("PageNumbers", &P::PageNumbers, F(&P::PageNumbers));
    d.Str("Printer", &P::Printer, F(&P::Printer));
    d.Ord("PrintMode", &P::PrintMode, F(&P::PrintMode)).Enum(frxPrintModeType()).Default(pmDefault);
    d.Ord("PrintOnSheet", &P::PrintOnSheet, F(&P::PrintOnSheet)).NoDefault();
    d.Ord("PrintPages", &P::PrintPages, F(&P::PrintPages)).Enum(frxPrintPagesType()).Default(ppAll);
    d.Bool("Reverse", &P::Reverse, F(&P::Reverse)).Default(false);
    d.Bool("ShowDialog", &P::ShowDialog, F(&P::ShowDialog)).Default(true);
}

TfrxPrintOptions::TfrxPrintOptions()
{
    // Calling Clear here is what gives Printer the string table's "prDefault" text, which the
    // member initialisers cannot supply.
    Clear();
}

void TfrxPrintOptions::Clear()
{
    Copies = 1;
    Collate = true;
    PageNumbers.clear();
    Printer = frxResources().Get(QStringLiteral("prDefault"));
    PrintMode = pmDefault;
    PrintOnSheet = 0;
    PrintPages = ppAll;
    Reverse = false;
    ShowDialog = true;
}

void TfrxPrintOptions::Assign(const TfrxPersistent *Source)
{
    const TfrxPrintOptions *s = frx_cast<TfrxPrintOptions>(Source);
    if (!s || s == this)
        return;
    Copies = s->Copies;
    Collate = s->Collate;
    PageNumbers = s->PageNumbers;
    Printer = s->Printer;
    PrintMode = s->PrintMode;
    PrintOnSheet = s->PrintOnSheet;
    PrintPages = s->PrintPages;
    Reverse = s->Reverse;
    ShowDialog = s->ShowDialog;
    // SplicingLine is copied although it is not declared; the other undeclared print members are
    // not.
    SplicingLine = s->SplicingLine;
}

// ---- Picture ------------------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxReportPicture, TfrxPersistent)

void TfrxReportPicture::DeclareProperties(TfrxDeclare<TfrxReportPicture> &d)
{
    (void)d;
}

QString TfrxReportPicture::GraphicClass() const
{
    if (FData.isEmpty())
        return QString();
    // FData is laid out as byte 0 = n, bytes 1..n the class name in UTF-8, and the graphic after
    // that. For "TIcon", n = 5 and the graphic starts at byte 6. The quint8 cast keeps lengths
    // from 128 to 255 from turning negative.
    const int n = quint8(FData.at(0));
    return QString::fromUtf8(FData.mid(1, n));
}

QByteArray TfrxReportPicture::GraphicBytes() const
{
    if (FData.isEmpty())
        return QByteArray();
    const int n = quint8(FData.at(0));
    // mid clamps to the array's end, so data that stops within the name gives empty graphic bytes.
    return FData.mid(1 + n);
}

void TfrxReportPicture::SetGraphic(const QString &ClassName, const QByteArray &Bytes)
{
    FData.clear();
    // Empty bytes leave the whole picture empty, so the class name is dropped too.
    if (Bytes.isEmpty())
        return;
    // The name is cut to 255 UTF-8 bytes so that its length fits the single length byte written
    // next.
    const QByteArray name = ClassName.toUtf8().left(255);
    FData.append(char(name.size()));
    FData.append(name);
    FData.append(Bytes);
}

QImage TfrxReportPicture::Image() const
{
    const QByteArray bytes = GraphicBytes();
    if (bytes.isEmpty())
        return QImage();
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // Guard against absurd sizes in a damaged file.
    const QSize sz = reader.size();
    if (sz.isValid() && (sz.width() > 20000 || sz.height() > 20000))
        return QImage();
    return reader.read();
}

void TfrxReportPicture::Assign(const TfrxPersistent *Source)
{
    // A source of another class leaves the stored bytes as they are.
    if (const TfrxReportPicture *s = frx_cast<TfrxReportPicture>(Source))
        FData = s->FData;
}

void TfrxReportPicture::DefineProperties(TfrxFiler &filer)
{
    // The raw stored form is written and read as is, with no decoding; the last argument passes
    // whether there is any data.
    filer.DefineBinary(
        QStringLiteral("Data"), [this](const QByteArray &v) { FData = v; }, [this] { return FData; },
        !FData.isEmpty());
}

// ---- Report options ----------------------------------------------------------------

FRX_IMPLEMENT_PERSISTENT(TfrxReportOptions, TfrxPersistent)

void TfrxReportOptions::DeclareProperties(TfrxDeclare<TfrxReportOptions> &d)
{
    using R = TfrxReportOptions;
    d.Str("Author", &R::Author, F(&R::Author));
    d.Bool("Compressed", &R::Compressed, F(&R::Compressed)).Default(false);
    d.Str("ConnectionName", &R::ConnectionName, F(&R::ConnectionName));
    d.Float("CreateDate", &R::CreateDate, F(&R::CreateDate));
    // The string list is stored as one text through frxStringListText and split back with
    // frxStringListFromText; it is declared with the StringList kind.
    d.Str(
        "Description", [](const R &r) { return frxStringListText(r.Description); },
        [](R &r, const QString &v) { r.Description = frxStringListFromText(v); }, TfrxPropKind::StringList);
    d.Str("InitString", &R::InitString, F(&R::InitString));
    d.Float("LastChange", &R::LastChange, F(&R::LastChange));
    d.Str("Name", &R::Name, F(&R::Name));
    d.Str("Password", &R::Password, F(&R::Password));
    // Picture is declared with a getter only; its value is the member object, which lives as long
    // as the options.
    d.Object("Picture", [](const R &r) { return r.Picture(); });
    d.Str("VersionBuild", &R::VersionBuild, F(&R::VersionBuild));
    d.Str("VersionMajor", &R::VersionMajor, F(&R::VersionMajor));
    d.Str("VersionMinor", &R::VersionMinor, F(&R::VersionMinor));
    d.Str("VersionRelease", &R::VersionRelease, F(&R::VersionRelease));
}

TfrxReportOptions::TfrxReportOptions()
{
    // Both dates start at the moment the options are constructed.
    CreateDate = LastChange = frxNowDateTime();
}

void TfrxReportOptions::Clear()
{
    if (!Info) {
        Author.clear();
        Compressed = false;
        Description.clear();
        FPicture.Clear();
        VersionBuild.clear();
        VersionMajor.clear();
        VersionMinor.clear();
        VersionRelease.clear();
        CreateDate = LastChange = frxNowDateTime();
    }
    ConnectionName.clear();
    InitString.clear();
    Name.clear();
    Password.clear();
    // PrevPassword is cleared whatever Info is, even though it is not declared among the
    // properties.
    PrevPassword.clear();
}

void TfrxReportOptions::Assign(const TfrxPersistent *Source)
{
    const TfrxReportOptions *s = frx_cast<TfrxReportOptions>(Source);
    if (!s || s == this)
        return;
    Author = s->Author;
    Compressed = s->Compressed;
    ConnectionName = s->ConnectionName;
    CreateDate = s->CreateDate;
    Description = s->Description;
    InitString = s->InitString;
    LastChange = s->LastChange;
    Name = s->Name;
    Password = s->Password;
    // The picture is a member object, so its stored bytes are copied through its own Assign rather
    // than by sharing it.
    FPicture.Assign(&s->FPicture);
    VersionBuild = s->VersionBuild;
    VersionMajor = s->VersionMajor;
    VersionMinor = s->VersionMinor;
    VersionRelease = s->VersionRelease;
}

void frxRegisterReportOptionClasses()
{
    TfrxClassRegistry &r = TfrxClassRegistry::Instance();
    // TfrxReportPicture is not registered here; only the four option classes are.
    r.Register(TfrxEngineOptions::StaticClassInfo());
    r.Register(TfrxPreviewOptions::StaticClassInfo());
    r.Register(TfrxPrintOptions::StaticClassInfo());
    r.Register(TfrxReportOptions::StaticClassInfo());
}
