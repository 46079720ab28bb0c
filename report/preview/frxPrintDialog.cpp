/*
 * Builds the print dialog from widgets at fixed pixel positions, fills the printer and sheet lists
 * from the shared printer list, and moves values between the controls and the report's print
 * options. Init copies the options into the controls once AReport and ADuplexMode are set; done
 * copies them back on OK, or on Cancel restores the printer index saved at construction.
 * PrinterChanged and PrintModeChanged keep the sheet box consistent: the first rebuilds its paper
 * list for the current printer, the second enables it or resets it. The collate and print-mode
 * pictures are drawn in code.
 */
#include "report/preview/frxPrintDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyledItemDelegate>

#include "common/frxRes.h"
#include "platform/frxPrompts.h"
#include "report/model/frxReport.h"
#include "report/print/frxPrinter.h"

namespace {

QString text(const char *key)
{
    QString s = frxResources().Get(QString::fromLatin1(key));
    // A leading "!" marks a text that is not to be translated; it is not shown.
    if (s.startsWith(u'!'))
        s.remove(0, 1);
    return s;
}

// The paint box of the copies: the collated or the uncollated picture.
class TCopiesBox : public QWidget
{
public:
    // The box reads the collate check box at each paint, so a toggle needs only a repaint, which
    // the constructor connects.
    TCopiesBox(QWidget *parent, QCheckBox *collate) : QWidget(parent), FCollate(collate) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        // Both pictures fit the 92 x 53 box set in the constructor: 74 x 53 when collated, 92 x 40
        // when not.
        p.drawImage(QPoint(0, 0), TfrxPrintDialog::CollatePicture(FCollate->isChecked()));
    }

private:
    QCheckBox *FCollate;
};

// A small sheet with a folded corner and a number on it.
void drawSheet(QPainter &p, const QRect &r, const QString &label)
{
    // The fold is a quarter of the width but at least 3 px; for the 22 px wide sheets drawn here
    // it is 22 / 4 = 5.
    const int fold = qMax(3, r.width() / 4);
    // The outline runs clockwise from the top-left, with the top-right corner cut off along the
    // fold diagonal.
    QPolygon outline;
    outline << r.topLeft() << QPoint(r.right() - fold, r.top()) << QPoint(r.right(), r.top() + fold)
            << r.bottomRight() << r.bottomLeft();
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::white);
    p.drawPolygon(outline);
    // These two lines draw the edges of the folded flap.
    p.drawLine(QPoint(r.right() - fold, r.top()), QPoint(r.right() - fold, r.top() + fold));
    p.drawLine(QPoint(r.right() - fold, r.top() + fold), QPoint(r.right(), r.top() + fold));
    QFont f = p.font();
    // The font height is a third of the sheet height but at least 7 px; for 30 px sheets it is 10.
    f.setPixelSize(qMax(7, r.height() / 3));
    p.setFont(f);
    // The text area starts half a fold lower, so the number sits below the flap.
    p.drawText(r.adjusted(0, fold / 2, 0, 0), Qt::AlignCenter, label);
}

// List items of a fixed height (the printer list, the print modes with their pictures).
class TFixedHeightDelegate : public QStyledItemDelegate
{
public:
    // Only the height is forced; the width still comes from the base delegate.
    TFixedHeightDelegate(int height, QObject *parent) : QStyledItemDelegate(parent), FHeight(height) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(FHeight);
        return s;
    }

private:
    int FHeight;
};

QIcon imageIcon(const QImage &image)
{
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

QImage TfrxPrintDialog::CollatePicture(bool Collated)
{
    // 74 x 53 collated (two stacks 1-2-3), 92 x 40 uncollated (1-1, 2-2, 3-3).
    QImage image(Collated ? QSize(74, 53) : QSize(92, 40), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (Collated) {
        // Sheets are drawn from 3 down to 1, so sheet 1, drawn last, lies on top. Sheet i sits at
        // x = 6i and y = 14 - 7i + 3i = 14 - 4i: sheet 1 at (0, 14), sheet 3 at (12, 6). The
        // second stack starts 38 px to the right and ends at 38 + 12 + 22 = 72.
        for (int stack = 0; stack < 2; ++stack)
            for (int i = 2; i >= 0; --i)
                drawSheet(p, QRect(stack * 38 + i * 6, 14 - i * 7 + i * 0, 22, 30).translated(0, i * 3),
                          QString::number(i + 1));
    } else {
        // Each pair draws its back sheet (i = 1) first, 6 px right and 4 px down, then the front
        // sheet at (31 * pair, 4); both carry the pair's page number. The third pair ends at 62 +
        // 6 + 22 = 90 px.
        for (int pair = 0; pair < 3; ++pair)
            for (int i = 1; i >= 0; --i)
                drawSheet(p, QRect(pair * 31 + i * 6, 4 + i * 4, 22, 30), QString::number(pair + 1));
    }
    return image;
}

// Any mode other than split, join and scale, including values out of range, gets the plain
// one-page-to-one-sheet picture.
QImage TfrxPrintDialog::PrintModePicture(int Mode)
{
    // 64 x 32: a page on the left, an arrow, the sheet(s) on the right.
    QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::white);
    // A horizontal arrow at mid-height from x 26 to 36, with its head at the right end.
    auto arrow = [&p] {
        p.drawLine(26, 16, 36, 16);
        p.drawLine(33, 13, 36, 16);
        p.drawLine(33, 19, 36, 16);
    };
    switch (Mode) {
    // Split: one page halved by a line becomes two sheets; join: two small pages become one sheet
    // with a middle line; scale: a small page becomes a large sheet with an inner frame.
    case pmSplit:
        p.drawRect(2, 2, 20, 28);
        p.drawLine(2, 16, 22, 16);
        arrow();
        p.drawRect(40, 4, 20, 12);
        p.drawRect(40, 18, 20, 12);
        break;
    case pmJoin:
        p.drawRect(2, 4, 10, 14);
        p.drawRect(13, 4, 10, 14);
        arrow();
        p.drawRect(40, 2, 20, 28);
        p.drawLine(50, 2, 50, 30);
        break;
    case pmScale:
        p.drawRect(4, 10, 12, 16);
        arrow();
        p.drawRect(40, 2, 20, 28);
        p.drawRect(42, 4, 16, 24);
        break;
    default:
        p.drawRect(4, 4, 18, 24);
        arrow();
        p.drawRect(40, 4, 18, 24);
        break;
    }
    return image;
}

TfrxPrintDialog::TfrxPrintDialog(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frxPrintDialog"));
    setWindowTitle(text("200"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    // All positions below are absolute pixels, so the dialog is not resizable; it is centred on
    // the primary screen's available area when a screen exists.
    setFixedSize(557, 333);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The helpers for labels and combos take a parent. Labels size themselves to their caption.
    // Group boxes always belong to the dialog.
    auto label = [](QWidget *parent, const char *name, const QString &caption, int x, int y) {
        auto *l = new QLabel(caption, parent);
        l->setObjectName(QString::fromLatin1(name));
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    auto group = [this](const char *name, const QString &caption, int x, int y, int w, int h) {
        auto *g = new QGroupBox(caption, this);
        g->setObjectName(QString::fromLatin1(name));
        g->setGeometry(x, y, w, h);
        return g;
    };
    auto combo = [](QWidget *parent, const char *name, int x, int y, int w, int h) {
        auto *c = new QComboBox(parent);
        c->setObjectName(QString::fromLatin1(name));
        c->setGeometry(x, y, w, h);
        return c;
    };

    // Printer
    Label12 = group("Label12", text("201"), 4, 4, 549, 73);
    NameL = label(Label12, "NameL", text("212"), 8, 20);
    PrintersCB = combo(Label12, "PrintersCB", 60, 16, 329, 22);
    // Every printer entry shows the same picture, image 2 of the preview button images.
    const QImage printerPicture = frxResources().PreviewButtonImages().Image(2);
    TfrxPrinters &printers = frxPrinters();
    for (const QString &name : printers.Printers())
        PrintersCB->addItem(imageIcon(printerPicture), name);
    PrintersCB->setCurrentIndex(printers.PrinterIndex());
    // Printer rows are 19 px tall above 96 dpi and 16 px otherwise.
    PrintersCB->setItemDelegate(new TFixedHeightDelegate(logicalDpiY() > 96 ? 19 : 16, PrintersCB));
    PropButton = new QPushButton(text("209"), Label12);
    PropButton->setObjectName(QStringLiteral("PropButton"));
    PropButton->setGeometry(444, 16, 95, 22);
    WhereL = label(Label12, "WhereL", text("208"), 8, 48);
    WhereL1 = label(Label12, "WhereL1", QString(), 60, 48);
    FileCB = new QCheckBox(text("210"), Label12);
    FileCB->setObjectName(QStringLiteral("FileCB"));
    FileCB->setGeometry(408, 48, 129, 17);

    // Pages
    Label1 = group("Label1", text("202"), 4, 80, 261, 117);
    AllRB = new QRadioButton(text("3"), Label1);
    AllRB->setObjectName(QStringLiteral("AllRB"));
    AllRB->setGeometry(8, 20, 125, 17);
    AllRB->setChecked(true);
    CurPageRB = new QRadioButton(text("4"), Label1);
    CurPageRB->setObjectName(QStringLiteral("CurPageRB"));
    CurPageRB->setGeometry(8, 40, 125, 17);
    PageNumbersRB = new QRadioButton(text("5"), Label1);
    PageNumbersRB->setObjectName(QStringLiteral("PageNumbersRB"));
    PageNumbersRB->setGeometry(8, 60, 77, 17);
    PageNumbersE = new QLineEdit(Label1);
    PageNumbersE->setObjectName(QStringLiteral("PageNumbersE"));
    PageNumbersE->setGeometry(84, 58, 165, 21);
    // Through eventFilter, focusing this edit selects "Page numbers".
    PageNumbersE->installEventFilter(this);
    DescrL = new QLabel(text("9"), Label1);
    DescrL->setObjectName(QStringLiteral("DescrL"));
    DescrL->setGeometry(8, 82, 249, 29);
    DescrL->setWordWrap(true);

    // Copies
    Label2 = group("Label2", text("205"), 272, 80, 281, 117);
    CopiesL = label(Label2, "CopiesL", text("203"), 12, 20);
    CopiesE = new QSpinBox(Label2);
    CopiesE->setObjectName(QStringLiteral("CopiesE"));
    CopiesE->setGeometry(140, 16, 129, 21);
    // Copies range from 1 to 1000; Init clamps the report's value to the same range.
    CopiesE->setRange(1, 1000);
    CopiesE->setValue(1);
    CollateCB = new QCheckBox(text("204"), Label2);
    CollateCB->setObjectName(QStringLiteral("CollateCB"));
    CollateCB->setGeometry(140, 58, 133, 17);
    CollateCB->setChecked(true);
    CopiesPB = new TCopiesBox(Label2, CollateCB);
    CopiesPB->setObjectName(QStringLiteral("CopiesPB"));
    CopiesPB->setGeometry(12, 48, 92, 53);

    // Other
    OtherGB = group("OtherGB", text("207"), 4, 200, 261, 97);
    PrintL = label(OtherGB, "PrintL", text("206"), 8, 20);
    PrintPagesCB = combo(OtherGB, "PrintPagesCB", 84, 16, 165, 21);
    // done stores this index directly as TfrxPrintPages, so the entry order has to follow that
    // enum.
    PrintPagesCB->addItems({text("ppAll"), text("ppOdd"), text("ppEven")});
    OrderL = label(OtherGB, "OrderL", text("211"), 8, 44);
    OrderCB = combo(OtherGB, "OrderCB", 84, 40, 165, 21);
    // Index 1 means reverse order in both Init and done.
    OrderCB->addItems({text("poDirect"), text("poReverse")});
    DuplexL = label(OtherGB, "DuplexL", text("216"), 8, 68);
    DuplexCB = combo(OtherGB, "DuplexCB", 84, 64, 165, 21);
    // Init and done cast between this index and TfrxDuplexMode, so the order has to match that
    // enum.
    DuplexCB->addItems({text("dupDefault"), text("dupVert"), text("dupHorz"), text("dupSimpl")});

    // Print mode
    ScaleGB = group("ScaleGB", text("213"), 272, 200, 281, 97);
    // 40 px tall to show the 64 x 32 pictures, with 34 px rows.
    PrintModeCB = combo(ScaleGB, "PrintModeCB", 12, 16, 257, 40);
    PrintModeCB->setIconSize(QSize(64, 32));
    PrintModeCB->setItemDelegate(new TFixedHeightDelegate(34, PrintModeCB));
    // The index serves both as the TfrxPrintMode stored by done and as the mode given to
    // PrintModePicture.
    const char *modes[] = {"pmDefault", "pmSplit", "pmJoin", "pmScale"};
    for (int i = 0; i < 4; ++i)
        PrintModeCB->addItem(imageIcon(PrintModePicture(i)), text(modes[i]));
    PagSizeL = label(ScaleGB, "PagSizeL", text("214"), 12, 68);
    // Filled by PrinterChanged, with entry 0 always "Default".
    PagPageSizeCB = combo(ScaleGB, "PagPageSizeCB", 140, 64, 129, 21);

    OkB = new QPushButton(text("1"), this);
    OkB->setObjectName(QStringLiteral("OkB"));
    OkB->setGeometry(398, 304, 75, 25);
    OkB->setDefault(true);
    CancelB = new QPushButton(text("2"), this);
    CancelB->setObjectName(QStringLiteral("CancelB"));
    CancelB->setGeometry(478, 304, 75, 25);

    connect(OkB, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelB, &QPushButton::clicked, this, &QDialog::reject);
    // activated is emitted only for a user's choice, not for setCurrentIndex, so code that changes
    // these combos calls the handlers itself.
    connect(PrintersCB, &QComboBox::activated, this, [this] { PrinterChanged(); });
    connect(PrintModeCB, &QComboBox::activated, this, [this] { PrintModeChanged(); });
    connect(PropButton, &QPushButton::clicked, this, [this] { PropertiesClicked(); });
    // toggled is also emitted by setChecked, so Init's collate value repaints the picture too.
    connect(CollateCB, &QCheckBox::toggled, CopiesPB, [this] { CopiesPB->update(); });
    connect(PageNumbersRB, &QRadioButton::clicked, this, [this] {
        if (isVisible())
            PageNumbersE->setFocus();
    });
    if (QApplication::layoutDirection() == Qt::RightToLeft)
        setLayoutDirection(Qt::RightToLeft);

    // This fills the sheet box for the current printer. FOldIndex is read afterwards, so it is the
    // index as PrinterChanged left it, and done restores it on Cancel.
    PrinterChanged();
    FOldIndex = printers.PrinterIndex();
    // With mode 0 selected here, the sheet box is disabled and shows "Default".
    PrintModeChanged();
}

void TfrxPrintDialog::Init()
{
    // Without a report the controls keep their constructed values.
    if (!AReport)
        return;
    const TfrxPrintOptions *o = AReport->PrintOptions();
    // For example, Copies 0 shows 1 and Copies 5000 shows 1000.
    CopiesE->setValue(qBound(1, o->Copies, 1000));
    CollateCB->setChecked(o->Collate);
    PageNumbersE->setText(o->PageNumbers);
    // Empty page numbers leave "All" checked as constructed, and any text selects "Page numbers";
    // Init never selects "Current page".
    if (!o->PageNumbers.isEmpty())
        PageNumbersRB->setChecked(true);
    PrintPagesCB->setCurrentIndex(int(o->PrintPages));
    OrderCB->setCurrentIndex(o->Reverse ? 1 : 0);
    PrintModeCB->setCurrentIndex(int(o->PrintMode));
    DuplexCB->setCurrentIndex(int(ADuplexMode));
    // This is called directly because setCurrentIndex does not emit activated. It enables or
    // disables the sheet box for the restored mode and may propose A4 before the next line sets
    // the sheet.
    PrintModeChanged();
    if (o->PrintMode != pmDefault)
        PagPageSizeCB->setCurrentIndex(SheetPosition(o->PrintOnSheet));
}

int TfrxPrintDialog::SheetPosition(int Code) const
{
    // Entries carry paper codes as item data. Code 256 maps straight to entry 0, and a code
    // findData cannot find (-1) also maps to 0. For example, code 9 listed at entry 3 gives 3.
    if (Code == frxCustomPaperCode)
        return 0;
    const int i = PagPageSizeCB->findData(Code);
    return i < 0 ? 0 : i;
}

void TfrxPrintDialog::PrinterChanged()
{
    // A paper code is remembered only when a real paper (index above 0) is chosen, so "Default"
    // stays "Default".
    int remembered = 0;
    if (PagPageSizeCB->currentIndex() > 0)
        remembered = PagPageSizeCB->currentData().toInt();
    TfrxPrinters &printers = frxPrinters();
    // An index of -1 (no printers) leaves the shared printer index as it was.
    if (PrintersCB->currentIndex() >= 0)
        printers.SetPrinterIndex(PrintersCB->currentIndex());
    TfrxCustomPrinter *printer = printers.Printer();
    WhereL1->setText(printer ? printer->Port() : QString());
    WhereL1->adjustSize();
    PagPageSizeCB->clear();
    // The printer's own 256 entry is skipped below, so that code appears only once, as entry 0.
    PagPageSizeCB->addItem(text("pgDefault"), frxCustomPaperCode);
    if (printer) {
        const TfrxCodedNames &papers = printer->Papers();
        for (int i = 0; i < papers.Count(); ++i)
            if (papers.Code(i) != frxCustomPaperCode)
                PagPageSizeCB->addItem(papers.Name(i), papers.Code(i));
    }
    // For example, if A4 was chosen and the new printer lists it at entry 5, the box shows 5; if
    // the new printer lacks it, the box shows 0.
    PagPageSizeCB->setCurrentIndex(remembered ? SheetPosition(remembered) : 0);
}

void TfrxPrintDialog::PrintModeChanged()
{
    // Mode "Default", or no mode, forces the sheet box to "Default" and disables it, so done
    // stores 256.
    if (PrintModeCB->currentIndex() <= 0) {
        PagPageSizeCB->setCurrentIndex(0);
        PagPageSizeCB->setEnabled(false);
        return;
    }
    PagPageSizeCB->setEnabled(true);
    if (PagPageSizeCB->currentIndex() <= 0)
        PagPageSizeCB->setCurrentIndex(SheetPosition(9));
}

void TfrxPrintDialog::PropertiesClicked()
{
    TfrxCustomPrinter *printer = frxPrinters().Printer();
    // If the printer's properties dialog returns false, nothing changes.
    if (!printer || !printer->PropertiesDlg())
        return;
    // The duplex setting read back from the printer updates ADuplexMode and the duplex box. An
    // unrecognised value leaves both unchanged.
    switch (printer->Duplex()) {
    case TfrxCustomPrinter::DuplexSimplex:
        ADuplexMode = dmSimplex;
        break;
    case TfrxCustomPrinter::DuplexVertical:
        ADuplexMode = dmVertical;
        break;
    case TfrxCustomPrinter::DuplexHorizontal:
        ADuplexMode = dmHorizontal;
        break;
    default:
        return;
    }
    DuplexCB->setCurrentIndex(int(ADuplexMode));
}

bool TfrxPrintDialog::eventFilter(QObject *Watched, QEvent *Event)
{
    // Only PageNumbersE is watched. Focusing it checks "Page numbers", and the event still passes
    // on to the base class.
    if (Watched == PageNumbersE && Event->type() == QEvent::FocusIn)
        PageNumbersRB->setChecked(true);
    return QDialog::eventFilter(Watched, Event);
}

void TfrxPrintDialog::keyPressEvent(QKeyEvent *Event)
{
    // F1 has no help topic in this program; the key is taken so that it does
    // not reach the window below.
    if (Event->key() == Qt::Key_F1) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TfrxPrintDialog::done(int Result)
{
    TfrxPrinters &printers = frxPrinters();
    if (Result == QDialog::Accepted) {
        TfrxCustomPrinter *printer = printers.Printer();
        // Any earlier file name is cleared first, so printing goes to the device unless a file is
        // chosen again below.
        if (printer)
            printer->SetFileName(QString());
        FFileChosen = false;
        if (FileCB->isChecked()) {
            TfrxFileDialogOptions options;
            options.Title = text("507");
            options.Filter = text("510");
            options.DefaultExt = QStringLiteral("prn");
            options.OverwritePrompt = true;
            QString fileName;
            // Cancelling the file question ends the dialog through the base class. This skips both
            // writing the options and the restoring branch below.
            if (!frxSaveFileDialog(this, options, fileName)) {
                // The printer chosen here stays current.
                QDialog::done(QDialog::Rejected);
                return;
            }
            const QFileInfo info(fileName);
            // Only the last suffix is replaced: "out.txt" becomes "out.prn" and "a.b.c" becomes
            // "a.b.prn".
            fileName = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".prn");
            if (printer)
                printer->SetFileName(fileName);
            FFileChosen = true;
        }
        if (AReport) {
            TfrxPrintOptions *o = AReport->PrintOptions();
            o->Copies = CopiesE->value();
            o->Collate = CollateCB->isChecked();
            if (AllRB->isChecked())
                o->PageNumbers.clear();
            else if (CurPageRB->isChecked())
                o->PageNumbers = QString::number(CurPreviewPage);
            else
                o->PageNumbers = PageNumbersE->text();
            // qMax maps a combo with no selection (index -1) to its first entry.
            o->PrintPages = TfrxPrintPages(qMax(0, PrintPagesCB->currentIndex()));
            ADuplexMode = TfrxDuplexMode(qMax(0, DuplexCB->currentIndex()));
            o->Reverse = OrderCB->currentIndex() == 1;
            o->PrintMode = TfrxPrintMode(qMax(0, PrintModeCB->currentIndex()));
            // Entry 0 ("Default") stores 256. This is always the case in mode "Default", where the
            // box is forced to 0.
            o->PrintOnSheet = PagPageSizeCB->currentIndex() > 0 ? PagPageSizeCB->currentData().toInt()
                                                                : frxCustomPaperCode;
        }
    } else {
        // Cancel, Escape or closing the window puts back the printer index saved at construction,
        // undoing any choice made in the printer box.
        printers.SetPrinterIndex(FOldIndex);
    }
    QDialog::done(Result);
}
