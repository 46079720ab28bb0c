#pragma once

// The four option objects of a report (engine, preview, print and report
// options) and the report's picture. Each declares its stored properties in
// its class table (written with the prefix of the report property that holds
// it, "EngineOptions." ...). Clear resets the options that a new definition
// must not inherit from the previous one; Assign copies only from an object
// of the same class and only the members a copy is meant to carry.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "common/frxUtils.h"
#include "platform/frxPrintTypes.h"
#include "report/model/frxClassDecl.h"

class TfrxComponent;

enum TfrxPreviewButton : std::uint8_t {
    pbPrint, pbLoad, pbSave, pbExport, pbZoom, pbFind, pbOutline, pbPageSetup, pbTools, pbEdit,
    pbNavigator, pbExportQuick, pbNoClose, pbNoFullScreen, pbNoEmail
};
using TfrxPreviewButtons = std::uint32_t; // bit mask of TfrxPreviewButton
constexpr TfrxPreviewButtons frxDefaultPreviewButtons = 4095; // pbPrint ... pbExportQuick
enum TfrxZoomMode : std::uint8_t { zmDefault, zmWholePage, zmPageWidth, zmManyPages };
enum TfrxPrintMode : std::uint8_t { pmDefault, pmSplit, pmJoin, pmScale };
enum TfrxPrintPages : std::uint8_t { ppAll, ppOdd, ppEven };

const TfrxEnumType &frxSilentModeType();
const TfrxEnumType &frxPreviewButtonType();
const TfrxEnumType &frxZoomModeType();
const TfrxEnumType &frxPrintModeType();
const TfrxEnumType &frxPrintPagesType();

// The current moment as a date-time value (days since 1899-12-30).
double frxNowDateTime();

// ---- Engine options --------------------------------------------------------

class TfrxEngineOptions : public TfrxPersistent
{
    FRX_DECLARE_CLASS(TfrxEngineOptions, TfrxPersistent)
public:
    TfrxEngineOptions();
    // ConvertNulls true, DoublePass false, IgnoreDevByZero false; the rest stays.
    void Clear();
    // From another engine options object only; DestroyForms,
    // EnableThreadSafe and UseGlobalDataSetList are not copied.
    void Assign(const TfrxPersistent *Source) override;

    bool ConvertNulls = true;
    bool DoublePass = false;
    int MaxMemSize = 10;
    bool PrintIfEmpty = true;
    TfrxSilentMode NewSilentMode = simMessageBoxes;
    QString TempDir;
    bool UseFileCache = false;
    bool IgnoreDevByZero = false;
    bool EnableThreadSafe = false;     // not stored
    bool UseGlobalDataSetList = true;  // not stored
    bool DestroyForms = true;          // not stored

    // A view of NewSilentMode: true when simSilent; setting true makes it
    // simSilent, false simMessageBoxes.
    bool SilentMode() const { return NewSilentMode == simSilent; }
    void SetSilentMode(bool v) { NewSilentMode = v ? simSilent : simMessageBoxes; }
};

// ---- Preview options -------------------------------------------------------

class TfrxPreviewOptions : public TfrxPersistent
{
    FRX_DECLARE_CLASS(TfrxPreviewOptions, TfrxPersistent)
public:
    TfrxPreviewOptions() = default;
    // OutlineExpand true, OutlineVisible false, OutlineWidth 120,
    // PagesInCache 50, ThumbnailVisible false; the rest stays.
    void Clear();
    // From another preview options object: every member.
    void Assign(const TfrxPersistent *Source) override;

    bool AllowEdit = true;
    TfrxPreviewButtons Buttons = frxDefaultPreviewButtons;
    bool DoubleBuffered = true;
    bool Maximized = true;
    bool MDIChild = false;
    bool Modal = true;
    bool OutlineExpand = true;
    bool OutlineVisible = false;
    int OutlineWidth = 120;
    int PagesInCache = 50;
    bool ThumbnailVisible = false;
    bool ShowCaptions = false;
    double Zoom = 1.0;
    TfrxZoomMode ZoomMode = zmDefault;
    bool PictureCacheInFile = false;
    bool RTLPreview = false; // not stored
};

// ---- Print options ---------------------------------------------------------

class TfrxPrintOptions : public TfrxPersistent
{
    FRX_DECLARE_CLASS(TfrxPrintOptions, TfrxPersistent)
public:
    TfrxPrintOptions();
    // Every stored member back to its initial value.
    void Clear();
    // From another print options object; PagesOnSheet, SwapPageSize,
    // Duplex and PrintToFileName are not copied.
    void Assign(const TfrxPersistent *Source) override;

    int Copies = 1;
    bool Collate = true;
    QString PageNumbers;
    QString Printer; // the string table's "prDefault"
    TfrxPrintMode PrintMode = pmDefault;
    int PrintOnSheet = 0;
    TfrxPrintPages PrintPages = ppAll;
    bool Reverse = false;
    bool ShowDialog = true;
    // not stored
    int PagesOnSheet = 0;
    int SplicingLine = 3;
    TfrxDuplexMode Duplex = dmNone;
    bool SwapPageSize = false;
    QString PrintToFileName;
};

// ---- The report's picture --------------------------------------------------

// A picture kept as its stored form (the graphic's class name as one length
// byte and its bytes, then the graphic's own data, e.g. an icon file). It is
// stored as the extra value "Data" and decoded on demand.
class TfrxReportPicture : public TfrxPersistent
{
    FRX_DECLARE_CLASS(TfrxReportPicture, TfrxPersistent)
public:
    bool IsEmpty() const { return FData.isEmpty(); }
    void Clear() { FData.clear(); }
    const QByteArray &StoredData() const { return FData; }
    void SetStoredData(const QByteArray &v) { FData = v; }
    // The graphic's class name ("TIcon", "TBitmap", "TPngImage" ...) and bytes.
    QString GraphicClass() const;
    QByteArray GraphicBytes() const;
    void SetGraphic(const QString &ClassName, const QByteArray &Bytes);
    // The decoded image; null when empty or not decodable.
    QImage Image() const;

    void Assign(const TfrxPersistent *Source) override;
    void DefineProperties(TfrxFiler &filer) override;

private:
    QByteArray FData;
};

// ---- Report options --------------------------------------------------------

class TfrxReportOptions : public TfrxPersistent
{
    FRX_DECLARE_CLASS(TfrxReportOptions, TfrxPersistent)
public:
    TfrxReportOptions();
    // ConnectionName, InitString, Name, Password, PrevPassword always; unless
    // Info also Author, Compressed, Description, Picture, the version strings,
    // and both dates become now.
    void Clear();
    // From another report options object; PrevPassword, HiddenPassword, Info
    // and the report reference are not copied.
    void Assign(const TfrxPersistent *Source) override;

    QString Author;
    bool Compressed = false;
    QString ConnectionName;
    double CreateDate = 0;
    QStringList Description;
    QString InitString;
    QString Name;
    QString Password;
    TfrxReportPicture *Picture() const { return const_cast<TfrxReportPicture *>(&FPicture); }
    double LastChange = 0;
    QString VersionBuild, VersionMajor, VersionMinor, VersionRelease;
    // not stored
    QString HiddenPassword;
    QString PrevPassword;
    bool Info = false;
    TfrxComponent *Report = nullptr;

private:
    TfrxReportPicture FPicture;
};

// Registers the persistent option classes by name (for scripts and tools).
void frxRegisterReportOptionClasses();
