#pragma once

// The printers of the report engine: the installed printers (CUPS queues)
// with the current one, each printer's papers, bins, resolution, printable
// area and defaults, and print jobs. With no printer installed a virtual
// printer with the built-in paper table stands in, so that page setup and
// preview keep working.
//
// All lengths are millimetres; resolutions are dots per inch.
//
// Drawing: between BeginPage and EndPage, Canvas() is a printer canvas at the
// device resolution DPI() (fonts in device pixels of that resolution), and
// Painter() the QPainter under it: its unit is one device pixel across and
// down, and its origin is the top-left corner of the printable area, as on a
// printer's own device.

#include "platform/frxCanvas.h"
#include "platform/frxPrintTypes.h"
#include "report/print/frxPaperSizes.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>

#include "common/frxErrors.h"

class QComboBox;
class QPainter;
class TfrxPrintJob;

// A print job could not be started or delivered.
class EfrxPrintError : public EfrxError
{
public:
    using EfrxError::EfrxError;
};

// Names with a code attached to each (papers, bins).
class TfrxCodedNames
{
public:
    int Count() const { return int(FNames.size()); }
    const QString &Name(int index) const { return FNames.at(index); }
    int Code(int index) const { return FCodes.at(index); }
    const QStringList &Names() const { return FNames; }
    void Add(const QString &name, int code)
    {
        FNames.append(name);
        FCodes.append(code);
    }
    void Clear()
    {
        FNames.clear();
        FCodes.clear();
    }
    int IndexOfCode(int code) const { return int(FCodes.indexOf(code)); }
    // Names compare without regard to case, like every string list lookup here.
    int IndexOfName(const QString &name) const
    {
        for (int i = 0; i < FNames.size(); ++i)
            if (FNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

private:
    QStringList FNames;
    QList<int> FCodes;
};

class TfrxCustomPrinter
{
public:
    TfrxCustomPrinter(const QString &name, const QString &port);
    virtual ~TfrxCustomPrinter();
    TfrxCustomPrinter(const TfrxCustomPrinter &) = delete;
    TfrxCustomPrinter &operator=(const TfrxCustomPrinter &) = delete;

    virtual void Init() = 0;
    virtual void Abort() = 0;
    virtual void BeginDoc() = 0;
    virtual void BeginPage() = 0;
    virtual void BeginRAWDoc() = 0;
    virtual void EndDoc() = 0;
    virtual void EndPage() = 0;
    virtual void EndRAWDoc() = 0;
    virtual void WriteRAWDoc(const QByteArray &buffer) = 0;
    virtual void SetViewParams(int paperSize, double paperWidth, double paperHeight,
                               TPrinterOrientation orientation) = 0;
    virtual void SetPrintParams(int paperSize, double paperWidth, double paperHeight,
                                TPrinterOrientation orientation, int bin, int duplex, int copies) = 0;
    // Shows the printer's settings (bin and duplex); true on OK.
    virtual bool PropertiesDlg() = 0;

    int BinIndex(int bin) const { return FBins.IndexOfCode(bin); }
    int PaperIndex(int paper) const { return FPapers.IndexOfCode(paper); }
    int BinNameToNumber(const QString &name) const;
    int PaperNameToNumber(const QString &name) const;

    const QString &Name() const { return FName; }
    const QString &Port() const { return FPort; }
    const QString &Title() const { return FTitle; }
    void SetTitle(const QString &title) { FTitle = title; }
    const QString &FileName() const { return FFileName; }
    void SetFileName(const QString &fileName) { FFileName = fileName; }
    // Collation of the copies the printer makes itself (copies > 1 in SetPrintParams).
    bool Collate() const { return FCollate; }
    void SetCollate(bool collate) { FCollate = collate; }

    // The drawing surface of the current page; null outside a page.
    TfrxCanvas *Canvas() const { return FCanvas.get(); }
    virtual QPainter *Painter() const { return nullptr; }

    bool Initialized() const { return FInitialized; }
    QPoint DPI() const { return FDPI; }
    int Paper() const { return FPaper; }
    double PaperWidth() const { return FPaperWidth; }
    double PaperHeight() const { return FPaperHeight; }
    double LeftMargin() const { return FLeftMargin; }
    double TopMargin() const { return FTopMargin; }
    double RightMargin() const { return FRightMargin; }
    double BottomMargin() const { return FBottomMargin; }
    TPrinterOrientation Orientation() const { return FOrientation; }
    int Bin() const { return FBin; }
    int Duplex() const { return FDuplex; }
    int DefPaper() const { return FDefPaper; }
    double DefPaperWidth() const { return FDefPaperWidth; }
    double DefPaperHeight() const { return FDefPaperHeight; }
    TPrinterOrientation DefOrientation() const { return FDefOrientation; }
    int DefBin() const { return FDefBin; }
    int DefDuplex() const { return FDefDuplex; }
    const TfrxCodedNames &Papers() const { return FPapers; }
    const TfrxCodedNames &Bins() const { return FBins; }
    bool Printing() const { return FPrinting; }
    // Why Init left the printer uninitialised (empty otherwise).
    const QString &LastError() const { return FLastError; }

    // Duplex values of the device (Duplex, DefDuplex): 1 one-sided, 2 two-sided
    // flipped on the long edge ("vertical"), 3 on the short edge ("horizontal").
    enum { DuplexSimplex = 1, DuplexVertical = 2, DuplexHorizontal = 3 };

protected:
    friend class TfrxPrinterPropertiesDialog;
    void ResetLists();

    QString FName;
    QString FPort;
    QString FTitle;
    QString FFileName;
    QString FLastError;
    bool FCollate = false;
    bool FInitialized = false;
    QPoint FDPI;
    int FPaper = 0;
    double FPaperWidth = 0;
    double FPaperHeight = 0;
    double FLeftMargin = 0;
    double FTopMargin = 0;
    double FRightMargin = 0;
    double FBottomMargin = 0;
    TPrinterOrientation FOrientation = poPortrait;
    int FBin = -1;
    int FDuplex = -1;
    int FDefPaper = 0;
    double FDefPaperWidth = 0;
    double FDefPaperHeight = 0;
    TPrinterOrientation FDefOrientation = poPortrait;
    int FDefBin = frxDefaultBinCode;
    int FDefDuplex = DuplexSimplex;
    TfrxCodedNames FPapers;
    TfrxCodedNames FBins;
    bool FPrinting = false;
    std::unique_ptr<TfrxCanvas> FCanvas;
};

// One paper of a real printer as its driver describes it.
struct TfrxPrinterPaper
{
    int Code = 0;
    QString Name;
    QString Keyword;   // driver keyword
    QString Media;     // IPP media keyword
    double Width = 0;  // mm, portrait
    double Height = 0;
    double Left = 0;   // non-printable borders, mm, portrait
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
};

// An installed printer: a CUPS queue.
class TfrxPrinter : public TfrxCustomPrinter
{
public:
    TfrxPrinter(const QString &name, const QString &port);
    ~TfrxPrinter() override;

    void Init() override;
    void Abort() override;
    void BeginDoc() override;
    void BeginPage() override;
    void BeginRAWDoc() override;
    void EndDoc() override;
    void EndPage() override;
    void EndRAWDoc() override;
    void WriteRAWDoc(const QByteArray &buffer) override;
    void SetViewParams(int paperSize, double paperWidth, double paperHeight,
                       TPrinterOrientation orientation) override;
    void SetPrintParams(int paperSize, double paperWidth, double paperHeight, TPrinterOrientation orientation,
                        int bin, int duplex, int copies) override;
    bool PropertiesDlg() override;
    QPainter *Painter() const override;

    // The driver's description of every listed paper (codes as in Papers).
    const QList<TfrxPrinterPaper> &PaperFacts() const { return FPaperFacts; }
    // Driver keyword of a bin code; empty for none.
    QString BinKeyword(int bin) const;
    // Whether the queue offers two-sided printing.
    bool CanDuplex() const { return FCanDuplex; }
    // Ids of the CUPS jobs the last EndDoc or EndRAWDoc submitted.
    const QList<int> &SubmittedJobs() const { return FSubmitted; }

private:
    struct Geometry;
    bool GeometryFor(int code, double width, double height, TPrinterOrientation orientation, Geometry &g) const;
    void ApplyGeometry(const Geometry &g);
    void ApplyJobSetup();
    void StartJob();

    QList<TfrxPrinterPaper> FPaperFacts;
    QList<QString> FBinKeywords; // parallel to FBins
    QString FAutoBinKeyword;     // keyword the driver gives its automatic bin, if any
    bool FCanDuplex = false;
    int FDefaultPaperIndex = 0;  // into FPaperFacts

    // What the next pages of a job are printed with.
    int FJobPaper = 0;
    double FJobWidth = 0;
    double FJobHeight = 0;
    TPrinterOrientation FJobOrientation = poPortrait;
    int FJobBin = frxDefaultBinCode;
    int FJobDuplex = DuplexSimplex;
    int FJobCopies = 1;
    bool FJobParamsSet = false;

    std::unique_ptr<TfrxPrintJob> FJob;
    bool FRawActive = false;
    QByteArray FRawData;
    QList<int> FSubmitted;
};

// Stands in when no printer is installed; jobs do nothing.
class TfrxVirtualPrinter : public TfrxCustomPrinter
{
public:
    TfrxVirtualPrinter(const QString &name, const QString &port);

    void Init() override;
    void Abort() override {}
    void BeginDoc() override {}
    void BeginPage() override {}
    void BeginRAWDoc() override {}
    void EndDoc() override {}
    void EndPage() override {}
    void EndRAWDoc() override {}
    void WriteRAWDoc(const QByteArray &) override {}
    void SetViewParams(int paperSize, double paperWidth, double paperHeight,
                       TPrinterOrientation orientation) override;
    void SetPrintParams(int paperSize, double paperWidth, double paperHeight, TPrinterOrientation orientation,
                        int bin, int duplex, int copies) override;
    bool PropertiesDlg() override { return false; }
};

// The installed printers and the current one.
class TfrxPrinters
{
public:
    TfrxPrinters();
    ~TfrxPrinters();
    TfrxPrinters(const TfrxPrinters &) = delete;
    TfrxPrinters &operator=(const TfrxPrinters &) = delete;

    void Clear();
    // Lists the printers again (the current one becomes the system default).
    void FillPrinters();
    int IndexOf(const QString &name) const;
    // The system default printer's name (empty when there is none).
    QString GetDefaultPrinter() const { return FDefaultName; }

    const QStringList &Printers() const { return FNames; }
    int Count() const { return int(FItems.size()); }
    TfrxCustomPrinter *Items(int index) const;
    int PrinterIndex() const { return FPrinterIndex; }
    // -1 selects the system default printer (the first printer when the
    // default is not listed); the selected printer is initialised.
    void SetPrinterIndex(int value);
    TfrxCustomPrinter *Printer() const { return Items(FPrinterIndex); }
    bool HasPhysicalPrinters() const { return FHasPhysicalPrinters; }

private:
    QStringList FNames;
    QList<TfrxCustomPrinter *> FItems;
    int FPrinterIndex = -1;
    bool FHasPhysicalPrinters = false;
    QString FDefaultName;
};

// The global printer list, created on first use.
TfrxPrinters &frxPrinters();

// The printer's settings dialog: bin and two-sided printing.
class TfrxPrinterPropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrxPrinterPropertiesDialog(TfrxCustomPrinter *printer, QWidget *parent = nullptr);

    QComboBox *BinCB = nullptr;
    QComboBox *DuplexCB = nullptr;

    // Chosen bin code and duplex value (1 to 3).
    int ChosenBin() const;
    int ChosenDuplex() const;

private:
    TfrxCustomPrinter *FPrinter;
};
