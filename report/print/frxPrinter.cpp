/*
 * Presents the CUPS print queues as report printers. TfrxPrinters, reached through frxPrinters(),
 * lists one TfrxPrinter per queue, or a single TfrxVirtualPrinter when there is no queue, and
 * initializes the current printer. TfrxPrinter::Init turns a queue's facts into paper and bin
 * lists with codes in the classic numbering, and GeometryFor and ApplyGeometry turn a paper, size
 * and orientation into dots and whole-millimetre margins. A run goes BeginDoc, then BeginPage and
 * EndPage for each page, then EndDoc or Abort; SetPrintParams may be called between pages and is
 * passed to a running job at once. Raw documents bypass the job: they are buffered and then sent
 * or written as a whole at EndRAWDoc.
 */
#include "report/print/frxPrinter.h"

#include "common/frxRes.h"
#include "platform/frxCanvasQt.h"
#include "platform/frxCupsBackend.h"
#include "platform/frxPrintJob.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Texts of the printer lists and jobs.
QString prCustom()
{
    return frxResources().Get(QStringLiteral("prCustom"));
}
QString prDefault()
{
    return frxResources().Get(QStringLiteral("prDefault"));
}
QString prVirtual()
{
    return frxResources().Get(QStringLiteral("prVirtual"));
}
QString defaultDocumentName()
{
    return QStringLiteral("Quillet Document");
}

// Nearest integer, ties to even.
double R(double x)
{
    return std::nearbyint(x);
}

// Paper codes of the usual driver keywords; a keyword is only taken when its
// size agrees with the table.
int codeOfKeyword(const QString &keyword)
{
    // The table is built once, on first use. An unknown keyword gives 0, which Init treats as "no
    // code from the keyword".
    static const QHash<QString, int> codes = {
        {QStringLiteral("Letter"), 1},       {QStringLiteral("LetterSmall"), 2}, {QStringLiteral("Tabloid"), 3},
        {QStringLiteral("Ledger"), 4},       {QStringLiteral("Legal"), 5},       {QStringLiteral("Statement"), 6},
        {QStringLiteral("Executive"), 7},    {QStringLiteral("A3"), 8},          {QStringLiteral("A4"), 9},
        {QStringLiteral("A4Small"), 10},     {QStringLiteral("A5"), 11},         {QStringLiteral("B4"), 12},
        {QStringLiteral("B5"), 13},          {QStringLiteral("Folio"), 14},      {QStringLiteral("Quarto"), 15},
        {QStringLiteral("10x14"), 16},       {QStringLiteral("11x17"), 17},      {QStringLiteral("Note"), 18},
        {QStringLiteral("Env9"), 19},        {QStringLiteral("Env10"), 20},      {QStringLiteral("Env11"), 21},
        {QStringLiteral("Env12"), 22},       {QStringLiteral("Env14"), 23},      {QStringLiteral("EnvDL"), 27},
        {QStringLiteral("EnvC5"), 28},       {QStringLiteral("EnvC3"), 29},      {QStringLiteral("EnvC4"), 30},
        {QStringLiteral("EnvC6"), 31},       {QStringLiteral("EnvC65"), 32},     {QStringLiteral("EnvISOB4"), 33},
        {QStringLiteral("EnvISOB5"), 34},    {QStringLiteral("EnvISOB6"), 35},   {QStringLiteral("EnvItaly"), 36},
        {QStringLiteral("EnvMonarch"), 37},  {QStringLiteral("EnvPersonal"), 38}, {QStringLiteral("ISOB4"), 42},
        {QStringLiteral("Postcard"), 43},    {QStringLiteral("A2"), 66},
    };
    return codes.value(keyword, 0);
}

// Bin codes of the usual InputSlot keywords (the classic DMBIN_ numbering).
int codeOfSlot(const QString &keyword)
{
    static const QHash<QString, int> codes = {
        {QStringLiteral("upper"), 1},         {QStringLiteral("onlyone"), 1},      {QStringLiteral("lower"), 2},
        {QStringLiteral("middle"), 3},        {QStringLiteral("manual"), 4},       {QStringLiteral("manualfeed"), 4},
        {QStringLiteral("envelope"), 5},      {QStringLiteral("envmanual"), 6},    {QStringLiteral("auto"), 7},
        {QStringLiteral("autoselect"), 7},    {QStringLiteral("default"), 7},      {QStringLiteral("tractor"), 8},
        {QStringLiteral("smallformat"), 9},   {QStringLiteral("largeformat"), 10}, {QStringLiteral("largecapacity"), 11},
        {QStringLiteral("cassette"), 14},     {QStringLiteral("formsource"), 15},
    };
    // Matching ignores case because the table's keys are all lower-case; for example, "Upper"
    // gives 1.
    return codes.value(keyword.toLower(), 0);
}

QString sidesOf(int duplex)
{
    // The values are IPP "sides" keywords; anything other than the two duplex modes prints
    // one-sided.
    switch (duplex) {
    case TfrxCustomPrinter::DuplexVertical:
        return QStringLiteral("two-sided-long-edge");
    case TfrxCustomPrinter::DuplexHorizontal:
        return QStringLiteral("two-sided-short-edge");
    default:
        return QStringLiteral("one-sided");
    }
}

int duplexOfSides(const QString &sides)
{
    if (sides == QLatin1String("two-sided-long-edge"))
        return TfrxCustomPrinter::DuplexVertical;
    if (sides == QLatin1String("two-sided-short-edge"))
        return TfrxCustomPrinter::DuplexHorizontal;
    // Any other value, the empty string included, counts as one-sided.
    return TfrxCustomPrinter::DuplexSimplex;
}

} // namespace

// ---------------------------------------------------------------------------
// TfrxCustomPrinter

TfrxCustomPrinter::TfrxCustomPrinter(const QString &name, const QString &port) : FName(name), FPort(port)
{
    ResetLists();
}

TfrxCustomPrinter::~TfrxCustomPrinter() = default;

void TfrxCustomPrinter::ResetLists()
{
    // Entry 0 of each list is the custom paper or the default bin, and the name lookups below fall
    // back to it.
    FPapers.Clear();
    FPapers.Add(prCustom(), frxCustomPaperCode);
    FBins.Clear();
    FBins.Add(prDefault(), frxDefaultBinCode);
}

int TfrxCustomPrinter::BinNameToNumber(const QString &name) const
{
    // An unknown name gives the code of entry 0, which is the default bin.
    const int i = FBins.IndexOfName(name);
    return FBins.Code(i < 0 ? 0 : i);
}

int TfrxCustomPrinter::PaperNameToNumber(const QString &name) const
{
    const int i = FPapers.IndexOfName(name);
    // An unknown name gives the code of entry 0, which is the custom paper code.
    return FPapers.Code(i < 0 ? 0 : i);
}

// ---------------------------------------------------------------------------
// TfrxVirtualPrinter

TfrxVirtualPrinter::TfrxVirtualPrinter(const QString &name, const QString &port) : TfrxCustomPrinter(name, port)
{
}

void TfrxVirtualPrinter::Init()
{
    if (FInitialized)
        return;
    // A fixed 600 dpi A4 portrait device, so that reports can be laid out when no queue exists.
    FDPI = QPoint(600, 600);
    FDefPaper = 9;
    FDefOrientation = poPortrait;
    FDefPaperWidth = 210;
    FDefPaperHeight = 297;
    ResetLists();
    // Every row gets its own name, so that a paper chosen by name resolves to
    // its own code.
    for (const TfrxPaperInfo &p : PaperInfo)
        FPapers.Add(QString::fromLatin1(p.Name), p.Typ);
    // -1 means nothing was chosen in the properties dialog, so the report's or the default bin and
    // duplex apply.
    FBin = -1;
    FDuplex = -1;
    SetViewParams(FDefPaper, FDefPaperWidth, FDefPaperHeight, FDefOrientation);
    FInitialized = true;
}

void TfrxVirtualPrinter::SetViewParams(int paperSize, double paperWidth, double paperHeight,
                                       TPrinterOrientation orientation)
{
    double w = 0, h = 0;
    // Table codes take their stored portrait size, turned for landscape. The custom code, and
    // codes without a table row, keep the given width and height as they are and become custom.
    if (paperSize != frxCustomPaperCode && frxGetPaperDimensions(paperSize, w, h)) {
        if (orientation == poLandscape)
            std::swap(w, h);
        FPaper = paperSize;
        FPaperWidth = w;
        FPaperHeight = h;
    } else {
        FPaper = frxCustomPaperCode;
        FPaperWidth = paperWidth;
        FPaperHeight = paperHeight;
    }
    // The margins are a fixed 5 mm on every side, whatever the paper.
    FLeftMargin = FTopMargin = FRightMargin = FBottomMargin = 5;
    FOrientation = orientation;
}

void TfrxVirtualPrinter::SetPrintParams(int paperSize, double paperWidth, double paperHeight,
                                        TPrinterOrientation orientation, int bin, int, int)
{
    // The bin is kept; duplex and copies are ignored by the virtual device.
    SetViewParams(paperSize, paperWidth, paperHeight, orientation);
    FBin = bin;
}

// ---------------------------------------------------------------------------
// TfrxPrinter

// The device's view of one paper: physical size and printable area in dots.
struct TfrxPrinter::Geometry
{
    int Code = 0;
    TPrinterOrientation Orientation = poPortrait;
    double PaperWidthMm = 0;  // portrait size sent to the queue
    double PaperHeightMm = 0;
    QString Media;
    long PhysWidth = 0, PhysHeight = 0, OffsetX = 0, OffsetY = 0, HorzRes = 0, VertRes = 0;
    double OriginX = 0, OriginY = 0; // mm, printable corner as oriented
};

TfrxPrinter::TfrxPrinter(const QString &name, const QString &port) : TfrxCustomPrinter(name, port)
{
}

TfrxPrinter::~TfrxPrinter()
{
    // The canvas draws with the job's painter, so it is dropped before the job is aborted.
    FCanvas.reset();
    if (FJob)
        FJob->Abort();
}

void TfrxPrinter::Init()
{
    if (FInitialized)
        return;
    TfrxCupsQueueFacts facts;
    QString error;
    // On failure the printer stays uninitialized with the reason in FLastError, and the next Init
    // asks the queue again.
    if (!frxCupsQueueFacts(FName, facts, &error)) {
        FLastError = error;
        return;
    }
    FLastError.clear();
    FDPI = QPoint(facts.DpiX, facts.DpiY);

    ResetLists();
    FPaperFacts.clear();
    // Codes: first the usual keywords whose size agrees with the table, then
    // the first free table row of the same size, then codes of our own.
    QSet<int> used;
    // First pass: reserve the codes named by keywords whose table size agrees within 1 mm, so the
    // size search in the second pass cannot give them to another paper. A keyword that appears
    // twice gets its code only once.
    QList<int> codes(facts.Papers.size(), 0);
    for (int i = 0; i < facts.Papers.size(); ++i) {
        const TfrxCupsPaper &p = facts.Papers.at(i);
        const int code = codeOfKeyword(p.Keyword);
        double tw = 0, th = 0;
        if (code && !used.contains(code) && frxGetPaperDimensions(code, tw, th) && qAbs(tw - p.Width) <= 1.0
            && qAbs(th - p.Height) <= 1.0) {
            codes[i] = code;
            used.insert(code);
        }
    }
    int nextOwn = frxFirstDriverPaperCode;
    FDefaultPaperIndex = 0;
    for (int i = 0; i < facts.Papers.size(); ++i) {
        const TfrxCupsPaper &p = facts.Papers.at(i);
        TfrxPrinterPaper paper;
        paper.Name = p.Text;
        paper.Keyword = p.Keyword;
        paper.Media = p.Media;
        paper.Width = p.Width;
        paper.Height = p.Height;
        paper.Left = p.Left;
        paper.Top = p.Top;
        paper.Right = p.Right;
        paper.Bottom = p.Bottom;
        int code = codes.at(i);
        // Second pass: a paper without a keyword code takes the first free table row of its size,
        // or else a code from 257 upward. For example, two unknown sizes get 257 and 258.
        if (!code)
            code = frxFindPaperCodeBySize(p.Width, p.Height, 1.0, [&](int c) { return used.contains(c); });
        if (!code)
            code = nextOwn++;
        used.insert(code);
        paper.Code = code;
        // The queue's default paper is found by keyword; when none matches, the first paper is the
        // default.
        if (p.Keyword == facts.DefaultPaper)
            FDefaultPaperIndex = int(FPaperFacts.size());
        FPaperFacts.append(paper);
        FPapers.Add(paper.Name, code);
    }

    FBinKeywords.clear();
    // An empty keyword at index 0 stands for the default-bin entry that ResetLists put first,
    // which keeps FBinKeywords parallel to FBins.
    FBinKeywords.append(QString());
    FAutoBinKeyword.clear();
    QSet<int> usedBins{frxDefaultBinCode};
    int nextBin = 256;
    FDefBin = frxDefaultBinCode;
    for (const TfrxCupsChoice &slot : facts.InputSlots) {
        int code = codeOfSlot(slot.Keyword);
        // Slots that mean "the printer chooses" get no entry of their own because entry 0 already
        // is that bin. The first such keyword is kept so that BinKeyword can send it.
        if (code == frxDefaultBinCode) {
            if (FAutoBinKeyword.isEmpty())
                FAutoBinKeyword = slot.Keyword;
        } else {
            // Unknown slots, and slots whose code is already taken, get codes from 256 upward.
            if (!code || usedBins.contains(code))
                code = nextBin++;
            usedBins.insert(code);
            FBins.Add(slot.Text, code);
            FBinKeywords.append(slot.Keyword);
        }
        if (slot.Keyword == facts.DefaultInputSlot)
            FDefBin = code;
    }
    FCanDuplex = false;
    for (const TfrxCupsChoice &d : facts.DuplexModes)
        FCanDuplex = FCanDuplex || d.Keyword != QLatin1String("None");
    FDefDuplex = duplexOfSides(facts.DefaultSides);

    FDefPaper = FPaperFacts.value(FDefaultPaperIndex).Code;
    FDefOrientation = facts.DefaultLandscape ? poLandscape : poPortrait;
    Geometry g;
    // Without a usable geometry for the default paper (no papers, or no resolution), the printer
    // stays uninitialized.
    if (!GeometryFor(FDefPaper, 0, 0, FDefOrientation, g)) {
        FLastError = QStringLiteral("Printer selected is not valid");
        return;
    }
    ApplyGeometry(g);
    // The default size is the rounded whole-millimetre size that ApplyGeometry has just set, not
    // the queue's exact size.
    FDefPaperWidth = FPaperWidth;
    FDefPaperHeight = FPaperHeight;
    FBin = -1;
    FDuplex = -1;
    FInitialized = true;
}

QString TfrxPrinter::BinKeyword(int bin) const
{
    if (bin == frxDefaultBinCode)
        return FAutoBinKeyword;
    const int i = FBins.IndexOfCode(bin);
    // Bins and bin keywords were appended together, so an index into FBins also indexes
    // FBinKeywords. An unknown code gives an empty keyword.
    return i < 0 ? QString() : FBinKeywords.value(i);
}

bool TfrxPrinter::GeometryFor(int code, double width, double height, TPrinterOrientation orientation,
                              Geometry &g) const
{
    if (FDPI.x() <= 0 || FDPI.y() <= 0 || FPaperFacts.isEmpty())
        return false;
    // Sizes the queue does not list borrow the borders of this default paper.
    const TfrxPrinterPaper &def = FPaperFacts.at(FDefaultPaperIndex);
    TfrxPrinterPaper paper;
    bool found = false;
    for (const TfrxPrinterPaper &p : FPaperFacts)
        if (p.Code == code) {
            paper = p;
            found = true;
            break;
        }
    if (!found) {
        // A size the driver does not list: the table's size, or the one
        // given for a custom paper, with the default paper's borders.
        double w = 0, h = 0;
        if (code == frxCustomPaperCode) {
            if (width <= 0 || height <= 0)
                return false;
            // A custom size is given as oriented; it is turned back to portrait so that the
            // rotation below is applied only once.
            w = orientation == poLandscape ? height : width;
            h = orientation == poLandscape ? width : height;
        } else if (!frxGetPaperDimensions(code, w, h)) {
            return false;
        }
        paper = def;
        paper.Code = code;
        paper.Width = w;
        paper.Height = h;
        paper.Media = frxCupsMediaForSize(w, h);
    }
    g.Code = code;
    g.Orientation = orientation;
    g.PaperWidthMm = paper.Width;
    g.PaperHeightMm = paper.Height;
    g.Media = paper.Media;
    // Borders of the page as oriented; a landscape page is the portrait
    // paper turned a quarter counter-clockwise.
    double w = paper.Width, h = paper.Height;
    double l = paper.Left, t = paper.Top, r = paper.Right, b = paper.Bottom;
    if (orientation == poLandscape) {
        std::swap(w, h);
        const double pl = l, pt = t, pr = r, pb = b;
        // Turning a quarter counter-clockwise moves the top border to the left, the left to the
        // bottom, the bottom to the right and the right to the top. For example, portrait borders
        // left 3, top 5, right 4, bottom 6 become landscape left 5, top 4, right 6, bottom 3.
        l = pt;
        b = pl;
        r = pb;
        t = pr;
    }
    // Dots per millimetre: 600 dpi gives 23.62, so 210 mm rounds to 4961 dots.
    const double dx = FDPI.x() / 25.4, dy = FDPI.y() / 25.4;
    g.PhysWidth = std::lround(w * dx);
    g.PhysHeight = std::lround(h * dy);
    g.OffsetX = std::lround(l * dx);
    g.OffsetY = std::lround(t * dy);
    // The printable width is the page width minus both borders, in dots.
    g.HorzRes = g.PhysWidth - g.OffsetX - std::lround(r * dx);
    g.VertRes = g.PhysHeight - g.OffsetY - std::lround(b * dy);
    // The printable corner converted back to millimetres, after rounding to whole dots.
    g.OriginX = g.OffsetX / dx;
    g.OriginY = g.OffsetY / dy;
    return true;
}

void TfrxPrinter::ApplyGeometry(const Geometry &g)
{
    const double dpiX = FDPI.x(), dpiY = FDPI.y();
    // Dots are turned back into whole millimetres; for example, 4961 dots at 600 dpi is 210.02 mm,
    // which gives 210.
    FPaperHeight = R(g.PhysHeight / dpiY * 25.4);
    FPaperWidth = R(g.PhysWidth / dpiX * 25.4);
    FLeftMargin = R(g.OffsetX / dpiX * 25.4);
    FTopMargin = R(g.OffsetY / dpiY * 25.4);
    // The right and bottom margins are whatever is left over, so the margins and the printable
    // area add up exactly to the rounded paper size.
    FRightMargin = FPaperWidth - R(g.HorzRes / dpiX * 25.4) - FLeftMargin;
    FBottomMargin = FPaperHeight - R(g.VertRes / dpiY * 25.4) - FTopMargin;
    FPaper = g.Code;
    FOrientation = g.Orientation;
}

void TfrxPrinter::SetViewParams(int paperSize, double paperWidth, double paperHeight,
                                TPrinterOrientation orientation)
{
    // Ignored until Init has succeeded.
    if (!FInitialized)
        return;
    Geometry g;
    if (paperSize == frxCustomPaperCode) {
        // A custom paper takes its margins from the A4 geometry (code 9) and then the given size
        // as it is. When even A4 gives no geometry, nothing changes.
        if (!GeometryFor(9, 0, 0, orientation, g))
            return;
        ApplyGeometry(g);
        FPaperWidth = paperWidth;
        FPaperHeight = paperHeight;
        FPaper = frxCustomPaperCode;
        return;
    }
    if (!GeometryFor(paperSize, 0, 0, orientation, g))
        return;
    ApplyGeometry(g);
}

void TfrxPrinter::SetPrintParams(int paperSize, double paperWidth, double paperHeight,
                                 TPrinterOrientation orientation, int bin, int duplex, int copies)
{
    if (!FInitialized)
        return;
    Geometry g;
    if (!GeometryFor(paperSize, paperWidth, paperHeight, orientation, g))
        return;
    // Stored so that ApplyJobSetup can rebuild the same geometry when the job starts or between
    // pages.
    FJobPaper = paperSize;
    FJobWidth = paperWidth;
    FJobHeight = paperHeight;
    FJobOrientation = orientation;
    // "Default" means the bin chosen in the settings dialog, else the printer's own.
    FJobBin = bin == frxDefaultBinCode ? (FBin != -1 ? FBin : FDefBin) : bin;
    // The report's duplex request; any other value falls back to the queue's default.
    switch (duplex) {
    case dmVertical:
        FJobDuplex = DuplexVertical;
        break;
    case dmHorizontal:
        FJobDuplex = DuplexHorizontal;
        break;
    case dmSimplex:
        FJobDuplex = DuplexSimplex;
        break;
    default:
        FJobDuplex = FDefDuplex;
        break;
    }
    // A choice made in the properties dialog overrides the report's request.
    if (FDuplex != -1)
        FJobDuplex = FDuplex;
    FJobCopies = copies < 1 ? 1 : copies;
    FJobParamsSet = true;
    ApplyGeometry(g);
    if (paperSize == frxCustomPaperCode) {
        FPaperWidth = paperWidth;
        FPaperHeight = paperHeight;
    }
    // With a job running, the new setup is passed to it at once.
    if (FJob)
        ApplyJobSetup();
}

void TfrxPrinter::ApplyJobSetup()
{
    Geometry g;
    // Without job parameters, or when they no longer give a geometry, the current view paper is
    // used, together with the dialog's or the default bin and duplex.
    if (!FJobParamsSet || !GeometryFor(FJobPaper, FJobWidth, FJobHeight, FJobOrientation, g)) {
        GeometryFor(FPaper, FPaperWidth, FPaperHeight, FOrientation, g);
        FJobBin = FBin != -1 ? FBin : FDefBin;
        FJobDuplex = FDuplex != -1 ? FDuplex : FDefDuplex;
    }
    TfrxPrintJobSetup s;
    s.PaperWidth = g.PaperWidthMm;
    s.PaperHeight = g.PaperHeightMm;
    s.Landscape = g.Orientation == poLandscape;
    s.Media = g.Media;
    s.InputSlot = BinKeyword(FJobBin);
    s.Sides = sidesOf(FJobDuplex);
    s.Copies = FJobCopies;
    s.Collate = FCollate;
    s.OriginX = g.OriginX;
    s.OriginY = g.OriginY;
    FJob->SetSetup(s);
}

void TfrxPrinter::StartJob()
{
    FSubmitted.clear();
    FJob = std::make_unique<TfrxPrintJob>(FName, FDPI.x(), FDPI.y());
    FJob->SetFileName(FFileName);
    QString error;
    if (!FJob->Begin(FTitle.isEmpty() ? defaultDocumentName() : FTitle, &error)) {
        // A job that failed to begin is dropped before throwing, so Painter() and BeginPage see no
        // job.
        FJob.reset();
        throw EfrxPrintError(error);
    }
}

void TfrxPrinter::BeginDoc()
{
    if (!FInitialized)
        throw EfrxPrintError(QStringLiteral("Printer selected is not valid"));
    // A job left over from an earlier run is aborted before a new one starts.
    if (FJob)
        FJob->Abort();
    FPrinting = true;
    try {
        StartJob();
    } catch (...) {
        // FPrinting is cleared again so that a failed start does not leave the printer marked as
        // printing.
        FPrinting = false;
        throw;
    }
    // Sends paper, bin and duplex to the new job; this comes after StartJob because it needs FJob.
    ApplyJobSetup();
}

void TfrxPrinter::BeginPage()
{
    if (!FJob)
        throw EfrxPrintError(QStringLiteral("No print job has been started"));
    QString error;
    QPainter *painter = FJob->BeginPage(&error);
    if (!painter)
        throw EfrxPrintError(error);
    // A fresh canvas is made for each page around that page's painter, and EndPage drops it.
    auto canvas = std::make_unique<TfrxPainterCanvas>(painter, FDPI.x(), FDPI.y(), TfrxCanvasKind::Printer);
    // The job's PDF is a spool file for the printer (as a printer driver
    // downloads fonts): every font keeps its glyphs as text.
    canvas->SetOutlineUnembeddableFonts(false);
    FCanvas = std::move(canvas);
}

void TfrxPrinter::EndPage()
{
    // The canvas goes before the page ends because it draws with the page's painter.
    FCanvas.reset();
    if (FJob)
        FJob->EndPage();
}

QPainter *TfrxPrinter::Painter() const
{
    return FJob ? FJob->Painter() : nullptr;
}

void TfrxPrinter::EndDoc()
{
    QString error;
    bool ok = true;
    FCanvas.reset();
    if (FJob) {
        ok = FJob->End(&error);
        // The ids are read before the job is freed, and they stay in FSubmitted until the next job
        // starts.
        FSubmitted = FJob->SubmittedJobs();
        FJob.reset();
    }
    FPrinting = false;
    // Dialog choices and job parameters last for one document only.
    FBin = -1;
    FDuplex = -1;
    FJobParamsSet = false;
    FJobCopies = 1;
    // The throw comes after the reset, so a failed end still leaves the printer ready for the next
    // document.
    if (!ok)
        throw EfrxPrintError(error);
}

void TfrxPrinter::Abort()
{
    FCanvas.reset();
    if (FJob)
        FJob->Abort();
    FJob.reset();
    // With the job gone, EndDoc only resets state; ok stays true, so Abort does not throw.
    EndDoc();
}

void TfrxPrinter::BeginRAWDoc()
{
    if (!FInitialized)
        throw EfrxPrintError(QStringLiteral("Printer selected is not valid"));
    FRawData.clear();
    FRawActive = true;
    FPrinting = true;
}

void TfrxPrinter::WriteRAWDoc(const QByteArray &buffer)
{
    // Ignored outside BeginRAWDoc and EndRAWDoc; the whole document is held in memory until
    // EndRAWDoc.
    if (FRawActive)
        FRawData.append(buffer);
}

void TfrxPrinter::EndRAWDoc()
{
    if (!FRawActive)
        return;
    FRawActive = false;
    FPrinting = false;
    // The buffer is emptied before anything can throw, so a failed send keeps no data.
    const QByteArray data = std::exchange(FRawData, QByteArray());
    FSubmitted.clear();
    QString error;
    // When a file name is set, the data goes to that file instead of the queue.
    if (!FFileName.isEmpty()) {
        if (!frxWritePrinterFile(FFileName, data, &error))
            throw EfrxPrintError(error);
        return;
    }
    TfrxCupsJobOptions options;
    options.Title = FTitle.isEmpty() ? defaultDocumentName() : FTitle;
    options.Raw = true;
    // Sent as a raw job; an id of 0 or less means the submission failed.
    const int id = frxCupsSubmit(FName, options, data, &error);
    if (id <= 0)
        throw EfrxPrintError(error);
    FSubmitted.append(id);
}

bool TfrxPrinter::PropertiesDlg()
{
    // Init runs here so the dialog works even for a printer that was never made current.
    Init();
    if (!FInitialized)
        return false;
    TfrxPrinterPropertiesDialog dialog(this, QApplication::activeWindow());
    // The choice is compared with the value the dialog shows first, so an untouched duplex box
    // leaves FDuplex at -1 and the report's request still counts.
    const int before = FDuplex != -1 ? FDuplex : FDefDuplex;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The bin is always taken, even when it is unchanged.
    FBin = dialog.ChosenBin();
    const int chosen = dialog.ChosenDuplex();
    if (chosen != before)
        FDuplex = chosen;
    return true;
}

// ---------------------------------------------------------------------------
// TfrxPrinterPropertiesDialog

TfrxPrinterPropertiesDialog::TfrxPrinterPropertiesDialog(TfrxCustomPrinter *printer, QWidget *parent)
    : QDialog(parent), FPrinter(printer)
{
    setWindowTitle(printer->Name());
    auto *form = new QFormLayout;
    BinCB = new QComboBox(this);
    BinCB->setObjectName(QStringLiteral("BinCB"));
    const TfrxCodedNames &bins = printer->Bins();
    for (int i = 0; i < bins.Count(); ++i)
        BinCB->addItem(bins.Name(i), bins.Code(i));
    const int bin = printer->Bin() != -1 ? printer->Bin() : printer->DefBin();
    // findData returns -1 for a code that is not in the list, and qMax turns that into the first
    // entry.
    BinCB->setCurrentIndex(qMax(0, BinCB->findData(bin)));
    form->addRow(QStringLiteral("Paper source:"), BinCB);

    DuplexCB = new QComboBox(this);
    DuplexCB->setObjectName(QStringLiteral("DuplexCB"));
    DuplexCB->addItem(QStringLiteral("One-sided"), int(TfrxCustomPrinter::DuplexSimplex));
    DuplexCB->addItem(QStringLiteral("Two-sided, flip on long edge"), int(TfrxCustomPrinter::DuplexVertical));
    DuplexCB->addItem(QStringLiteral("Two-sided, flip on short edge"), int(TfrxCustomPrinter::DuplexHorizontal));
    const int duplex = printer->Duplex() != -1 ? printer->Duplex() : printer->DefDuplex();
    DuplexCB->setCurrentIndex(qMax(0, DuplexCB->findData(duplex)));
    // Only a queue printer can report duplex support; for the virtual printer the box stays
    // disabled.
    auto *real = dynamic_cast<TfrxPrinter *>(printer);
    DuplexCB->setEnabled(real && real->CanDuplex());
    form->addRow(QStringLiteral("Two-sided:"), DuplexCB);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

int TfrxPrinterPropertiesDialog::ChosenBin() const
{
    return BinCB->currentData().toInt();
}

int TfrxPrinterPropertiesDialog::ChosenDuplex() const
{
    return DuplexCB->currentData().toInt();
}

// ---------------------------------------------------------------------------
// TfrxPrinters

TfrxPrinters::TfrxPrinters()
{
    FillPrinters();
}

TfrxPrinters::~TfrxPrinters()
{
    Clear();
}

void TfrxPrinters::Clear()
{
    qDeleteAll(FItems);
    FItems.clear();
    FNames.clear();
    FPrinterIndex = -1;
    FHasPhysicalPrinters = false;
    FDefaultName.clear();
}

void TfrxPrinters::FillPrinters()
{
    Clear();
    for (const TfrxCupsQueue &q : frxCupsQueues()) {
        // The queue's location is shown as the port, or its device URI when it has no location.
        const QString port = q.Location.isEmpty() ? q.DeviceUri : q.Location;
        FItems.append(new TfrxPrinter(q.Name, port));
        FNames.append(q.Name);
        if (q.IsDefault)
            FDefaultName = q.Name;
    }
    // Without any queue, a single virtual printer is listed so that there is always a current
    // printer.
    if (!FItems.isEmpty()) {
        FHasPhysicalPrinters = true;
        SetPrinterIndex(-1);
    } else {
        FItems.append(new TfrxVirtualPrinter(prVirtual(), QString()));
        FNames.append(prVirtual());
        FHasPhysicalPrinters = false;
        SetPrinterIndex(0);
    }
}

int TfrxPrinters::IndexOf(const QString &name) const
{
    // Names match without regard to case.
    for (int i = 0; i < FNames.size(); ++i)
        if (FNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TfrxCustomPrinter *TfrxPrinters::Items(int index) const
{
    return index >= 0 && index < FItems.size() ? FItems.at(index) : nullptr;
}

void TfrxPrinters::SetPrinterIndex(int value)
{
    // -1 asks for the default printer.
    if (value == -1) {
        // A default that is not listed (or none at all) falls back to the
        // first printer, so that there always is a current printer.
        value = IndexOf(GetDefaultPrinter());
        if (value < 0)
            value = FItems.isEmpty() ? -1 : 0;
    }
    // An index out of range leaves the current printer as it is.
    if (value < 0 || value >= FItems.size())
        return;
    FPrinterIndex = value;
    // Init runs on selection; it returns at once for a printer that is already initialized and
    // tries again for one that failed.
    FItems.at(value)->Init();
}

TfrxPrinters &frxPrinters()
{
    // Built on first use, which reads the queue list once; later changes to the queues are seen
    // only when FillPrinters runs again.
    static TfrxPrinters printers;
    return printers;
}
