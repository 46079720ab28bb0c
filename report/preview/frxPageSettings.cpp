/*
 * Builds the page settings dialog with fixed pixel geometry, fills it from one report page, keeps
 * the size edits in step with the chosen paper and orientation, and on OK checks every field
 * before it writes any of them back into the page. Lengths pass between millimetres and the
 * display unit through ToUnits and FromUnits. FExact remembers the exact millimetres behind each
 * shown text, so a field left untouched comes back unrounded. FUpdating silences the handlers
 * while fields are filled from code. FillFields must run before use: showEvent calls it when
 * FFilled is false, and hideEvent clears FFilled so that each showing refills.
 */
#include "report/preview/frxPageSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <utility>

#include "common/frxErrors.h"
#include "common/frxFormat.h"
#include "common/frxRes.h"
#include "common/frxUtils.h"
#include "platform/frxPrompts.h"
#include "platform/frxSettings.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/print/frxPaperSizes.h"
#include "report/print/frxPrinter.h"

namespace {

// The longest paper side the dialog accepts (5 m).
constexpr double kMaxSideMM = 5000;

// Looks up a string resource by its Latin-1 key; used for the texts that have no numbered string
// (unit names, "Custom", messages).
QString res(const char *key)
{
    return frxResources().Get(QString::fromLatin1(key));
}

// A sheet with its top-right corner folded and a letter on it, upright
// (26 x 32) or lying (32 x 26).
QPixmap orientationPicture(bool landscape)
{
    // The sizes match the label geometry set in the constructor; w and h are the last pixel
    // coordinates, so in portrait (w = 25, h = 31) the sheet runs (0,0), (18,0), (25,7), (25,31),
    // (0,31), with the corner cut at fold 7.
    const QSize size = landscape ? QSize(32, 26) : QSize(26, 32);
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const int w = size.width() - 1, h = size.height() - 1, fold = 7;
    const QPoint sheet[] = {{0, 0}, {w - fold, 0}, {w, fold}, {w, h}, {0, h}};
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawPolygon(sheet, 5);
    // The inner edges of the fold: down from (w - fold, 0), then across to the right edge.
    p.drawPolyline(QPolygon({QPoint(w - fold, 0), QPoint(w - fold, fold), QPoint(w, fold)}));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 2, w, h), Qt::AlignCenter, QStringLiteral("A"));
    return pm;
}

// The label is owned by parent and sized later with adjustSize, once FillFields has given it its
// text.
QLabel *label(QWidget *parent, int x, int y)
{
    auto *l = new QLabel(parent);
    l->move(x, y);
    return l;
}

// Every edit is 21 pixels high; only the width differs (45 for the size, 40 for the margins).
QLineEdit *edit(QWidget *parent, int x, int y, int w)
{
    auto *e = new QLineEdit(parent);
    e->setGeometry(x, y, w, 21);
    return e;
}

} // namespace

TfrxPageSettingsForm::TfrxPageSettingsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frxPageSettingsForm"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    // The layout is absolute, so captions set later in FillFields must be sized there with
    // adjustSize; nothing reflows.
    setFixedSize(286, 359);

    SizeL = new QGroupBox(this);
    SizeL->setGeometry(4, 4, 277, 101);
    SizeCB = new QComboBox(SizeL);
    SizeCB->setGeometry(8, 18, 261, 21);
    WidthL = label(SizeL, 8, 48);
    WidthE = edit(SizeL, 64, 46, 45);
    HeightL = label(SizeL, 8, 72);
    HeightE = edit(SizeL, 64, 70, 45);
    // UnitL[0] and UnitL[1] follow the width and height edits, and UnitL[2] to UnitL[5] follow the
    // margins; ApplyToPage takes UnitL[0]'s text for its side limit message.
    UnitL[0] = label(SizeL, 112, 48);
    UnitL[1] = label(SizeL, 112, 72);

    OrientationL = new QGroupBox(this);
    OrientationL->setGeometry(4, 108, 277, 65);
    PortraitRB = new QRadioButton(OrientationL);
    PortraitRB->move(8, 20);
    LandscapeRB = new QRadioButton(OrientationL);
    LandscapeRB->move(8, 40);
    PortraitImg = new QLabel(OrientationL);
    PortraitImg->setGeometry(148, 21, 26, 32);
    PortraitImg->setPixmap(orientationPicture(false));
    LandscapeImg = new QLabel(OrientationL);
    LandscapeImg->setGeometry(145, 25, 32, 26);
    LandscapeImg->setPixmap(orientationPicture(true));

    MarginsL = new QGroupBox(this);
    MarginsL->setGeometry(4, 176, 277, 73);
    MarginLeftL = label(MarginsL, 8, 20);
    MarginLeftE = edit(MarginsL, 64, 18, 40);
    MarginTopL = label(MarginsL, 8, 44);
    MarginTopE = edit(MarginsL, 64, 42, 40);
    MarginRightL = label(MarginsL, 156, 20);
    MarginRightE = edit(MarginsL, 212, 18, 40);
    MarginBottomL = label(MarginsL, 156, 44);
    MarginBottomE = edit(MarginsL, 212, 42, 40);
    UnitL[2] = label(MarginsL, 108, 20);
    UnitL[3] = label(MarginsL, 108, 44);
    UnitL[4] = label(MarginsL, 256, 20);
    UnitL[5] = label(MarginsL, 256, 44);

    OtherL = new QGroupBox(this);
    OtherL->setGeometry(4, 252, 277, 65);
    ApplyToCurRB = new QRadioButton(OtherL);
    ApplyToCurRB->move(8, 20);
    // "Current page" is the default, so NeedRebuild stays false unless the user picks "All pages".
    ApplyToCurRB->setChecked(true);
    ApplyToAllRB = new QRadioButton(OtherL);
    ApplyToAllRB->move(8, 40);

    OKB = new QPushButton(this);
    OKB->setGeometry(126, 328, 75, 25);
    OKB->setDefault(true);
    CancelB = new QPushButton(this);
    CancelB->setGeometry(206, 328, 75, 25);

    // Only the user's own choices and typing count: filling the fields
    // (FUpdating) and programmatic changes do not.
    connect(SizeCB, &QComboBox::activated, this, [this] { SizeCBClick(); });
    // Switching orientation emits toggled on both buttons, one turning off and one turning on;
    // only the one turning on goes on, so OrientationClick runs once per change. Calls to
    // setChecked from FillFields are stopped by FUpdating.
    for (QRadioButton *rb : {PortraitRB, LandscapeRB})
        connect(rb, &QRadioButton::toggled, this, [this, rb](bool on) {
            if (on && rb == (PortraitRB->isChecked() ? PortraitRB : LandscapeRB))
                OrientationClick();
        });
    for (QLineEdit *e : {WidthE, HeightE})
        connect(e, &QLineEdit::textEdited, this, [this] { SizeEdited(); });
    connect(OKB, &QPushButton::clicked, this, [this] { OKBClick(); });
    // Cancel closes the dialog without touching the page.
    connect(CancelB, &QPushButton::clicked, this, &QDialog::reject);
}

TfrxCustomPrinter *TfrxPageSettingsForm::CurrentPrinter() const
{
    // May answer null when no printer is set and there is no current printer; the callers check
    // for that.
    return Printer ? Printer : frxPrinters().Printer();
}

QString TfrxPageSettingsForm::ToUnits(double mm) const
{
    // For example, 210 mm shows as 21 in centimetres and about 8.27 in inches.
    return frxFloatToStr(FUnits == 1 ? mm / 25.4 : mm / 10);
}

bool TfrxPageSettingsForm::FromUnits(const QLineEdit *Edit, double &mm) const
{
    // A text left as the dialog showed it keeps the exact value behind it,
    // so that OK without a change does not round the page to two decimals.
    const auto it = FExact.constFind(Edit);
    // The text must equal, character for character, the one SetLength stored; any edit at all
    // falls through to parsing.
    if (it != FExact.constEnd() && it->first == Edit->text()) {
        mm = it->second;
        return true;
    }
    try {
        // frxStrToFloat throws EfrxError on a non-number, which becomes false; "29.7" in
        // centimetres gives 297 mm.
        const double v = frxStrToFloat(Edit->text());
        mm = FUnits == 1 ? v * 25.4 : v * 10;
        return true;
    } catch (const EfrxError &) {
        return false;
    }
}

void TfrxPageSettingsForm::SetLength(QLineEdit *Edit, double mm)
{
    const QString text = ToUnits(mm);
    Edit->setText(text);
    // Replaces any earlier entry for this edit.
    FExact.insert(Edit, {text, mm});
}

void TfrxPageSettingsForm::FillFields()
{
    // Held for the whole fill, so the setChecked calls below run no handler.
    FUpdating = true;
    setWindowTitle(frxGet(400));
    SizeL->setTitle(frxGet(403));
    WidthL->setText(frxGet(401));
    HeightL->setText(frxGet(402));
    OrientationL->setTitle(frxGet(404));
    PortraitRB->setText(frxGet(410));
    LandscapeRB->setText(frxGet(411));
    MarginsL->setTitle(frxGet(409));
    MarginLeftL->setText(frxGet(405));
    MarginTopL->setText(frxGet(406));
    MarginRightL->setText(frxGet(407));
    MarginBottomL->setText(frxGet(408));
    OtherL->setTitle(frxGet(412));
    ApplyToCurRB->setText(frxGet(413));
    ApplyToAllRB->setText(frxGet(414));
    OKB->setText(frxGet(1));
    CancelB->setText(frxGet(2));
    for (QWidget *w : std::initializer_list<QWidget *>{WidthL, HeightL, MarginLeftL, MarginTopL, MarginRightL,
                                                      MarginBottomL, PortraitRB, LandscapeRB, ApplyToCurRB,
                                                      ApplyToAllRB})
        w->adjustSize();

    // 1 is inches; 0, 2 and 3 are centimetres, and so is anything else the
    // store might hold (a value it should not have shows sane lengths).
    FUnits = 0;
    // Read again on every fill; any stored value other than 1 gives centimetres.
    if (Report)
        if (const auto ini = Report->GetIniFile())
            FUnits = ini->ReadInteger(QStringLiteral("Form.TfrxDesignerForm"), QStringLiteral("Units"), 0) == 1 ? 1 : 0;
    for (QLabel *l : UnitL) {
        l->setText(FUnits == 1 ? res("uInch") : res("uCm"));
        l->adjustSize();
    }

    // Cleared so that texts remembered from an earlier showing cannot stand for old values.
    FExact.clear();
    SizeCB->clear();
    if (TfrxCustomPrinter *printer = CurrentPrinter()) {
        const TfrxCodedNames &papers = printer->Papers();
        for (int i = 0; i < papers.Count(); ++i)
            SizeCB->addItem(papers.Name(i), papers.Code(i));
    }
    // "Custom" goes first only when the printer's list lacks it; with no printer it is the only
    // entry.
    if (SizeCB->findData(frxCustomPaperCode) < 0)
        SizeCB->insertItem(0, res("prCustom"), frxCustomPaperCode);
    if (Page) {
        // A paper code the list does not hold selects "Custom"; the width and height still come
        // from the page.
        int i = SizeCB->findData(Page->PaperSize());
        SizeCB->setCurrentIndex(i >= 0 ? i : SizeCB->findData(frxCustomPaperCode));
        SetLength(WidthE, Page->PaperWidth());
        SetLength(HeightE, Page->PaperHeight());
        SetLength(MarginLeftE, Page->LeftMargin());
        SetLength(MarginTopE, Page->TopMargin());
        SetLength(MarginRightE, Page->RightMargin());
        SetLength(MarginBottomE, Page->BottomMargin());
        PortraitRB->setChecked(Page->Orientation() == poPortrait);
        LandscapeRB->setChecked(Page->Orientation() == poLandscape);
    }
    // Shown once the radio buttons hold the page's orientation.
    ShowOrientationPicture();
    // Reset so that an earlier showing's choice does not carry over.
    FNeedRebuild = false;
    FFilled = true;
    FUpdating = false;
}

void TfrxPageSettingsForm::ShowOrientationPicture()
{
    PortraitImg->setVisible(!LandscapeRB->isChecked());
    LandscapeImg->setVisible(LandscapeRB->isChecked());
}

void TfrxPageSettingsForm::UpdateSize(bool SwapCustom)
{
    const int code = SizeCB->currentData().toInt();
    const TPrinterOrientation orientation = PortraitRB->isChecked() ? poPortrait : poLandscape;
    double w = 0, h = 0;
    // && stops at the first failure, so a bad width leaves h at 0 without reading the height.
    const bool typed = FromUnits(WidthE, w) && FromUnits(HeightE, h);
    TfrxCustomPrinter *printer = CurrentPrinter();
    // Custom: the typed size, turned if asked, is handed to the printer. A listed paper: the
    // printer's size when it reports that paper with positive sides, otherwise the paper table's
    // size; when neither knows it, the edits stay as they are.
    if (code == frxCustomPaperCode) {
        // A size that is not a number stays as typed; OK reports it.
        if (!typed)
            return;
        // For example, a custom 100 x 150 mm shows as 150 x 100 mm once the page is turned to
        // landscape.
        if (SwapCustom)
            std::swap(w, h);
        if (printer)
            printer->SetViewParams(code, w, h, orientation);
    } else {
        bool known = false;
        if (printer) {
            // An unreadable typed size is passed as 0 x 0.
            printer->SetViewParams(code, typed ? w : 0, typed ? h : 0, orientation);
            // The printer's width and height are taken as it gives them; only the table's size is
            // swapped for landscape below.
            if (printer->Paper() == code && printer->PaperWidth() > 0 && printer->PaperHeight() > 0) {
                w = printer->PaperWidth();
                h = printer->PaperHeight();
                known = true;
            }
        }
        // A printer that could not take the paper: the paper table's size.
        if (!known && frxGetPaperDimensions(code, w, h)) {
            if (orientation == poLandscape)
                std::swap(w, h);
            known = true;
        }
        if (!known)
            return;
    }
    FUpdating = true;
    // SetLength records the new exact values, so OK without further typing applies them unrounded.
    SetLength(WidthE, w);
    SetLength(HeightE, h);
    FUpdating = false;
}

void TfrxPageSettingsForm::SizeCBClick()
{
    if (FUpdating)
        return;
    // Choosing "Custom" keeps the size shown; only turning the page turns it.
    UpdateSize(false);
}

void TfrxPageSettingsForm::OrientationClick()
{
    if (FUpdating)
        return;
    ShowOrientationPicture();
    UpdateSize(true);
}

void TfrxPageSettingsForm::SizeEdited()
{
    if (FUpdating)
        return;
    // setCurrentIndex does not emit activated, so SizeCBClick does not run and the typed size
    // stays.
    const int custom = SizeCB->findData(frxCustomPaperCode);
    if (custom >= 0)
        SizeCB->setCurrentIndex(custom);
}

bool TfrxPageSettingsForm::ApplyToPage(QString &Why)
{
    // Cleared first so that a bad edit from an earlier call is not focused again.
    FBadEdit = nullptr;
    if (!Page) {
        // No page: false with an empty reason.
        Why.clear();
        return false;
    }
    struct TField
    {
        QLineEdit *Edit;
        QString Name;
        double Value = 0;
    };
    const QString sizeGroup = SizeL->title(), marginGroup = MarginsL->title();
    // Each field is named by its label's text followed by its group's title in parentheses.
    auto fieldName = [](const QLabel *l, const QString &group) { return QStringLiteral("%1 (%2)").arg(l->text(), group); };
    TField fields[] = {
        {WidthE, fieldName(WidthL, sizeGroup)},
        {HeightE, fieldName(HeightL, sizeGroup)},
        {MarginLeftE, fieldName(MarginLeftL, marginGroup)},
        {MarginTopE, fieldName(MarginTopL, marginGroup)},
        {MarginRightE, fieldName(MarginRightL, marginGroup)},
        {MarginBottomE, fieldName(MarginBottomL, marginGroup)},
    };
    // Only the first field that is not a number is reported; the fields after it are not read.
    for (TField &f : fields)
        if (!FromUnits(f.Edit, f.Value)) {
            FBadEdit = f.Edit;
            Why = Format(res("psNotNumber"), {f.Name, f.Edit->text()});
            return false;
        }
    for (int i = 0; i < 2; ++i)
        if (!(fields[i].Value > 0 && fields[i].Value <= kMaxSideMM + 1e-9)) {
            FBadEdit = fields[i].Edit;
            // The limit is shown in the display unit: 500 cm, or about 196.85 inches.
            Why = Format(res("psBadSide"), {fields[i].Name, ToUnits(kMaxSideMM) + u' ' + UnitL[0]->text()});
            return false;
        }
    for (int i = 2; i < 6; ++i)
        if (fields[i].Value < 0) {
            FBadEdit = fields[i].Edit;
            Why = Format(res("psBadMargin"), {fields[i].Name});
            return false;
        }
    const int code = SizeCB->currentData().toInt();
    const TPrinterOrientation orientation = PortraitRB->isChecked() ? poPortrait : poLandscape;
    // The sheet the page gets: a paper of the table brings its own size.
    double w = fields[0].Value, h = fields[1].Value;
    // Only the room check below uses the table's size (swapped for landscape, e.g. A4 gives 297 x
    // 210); the page still gets the typed width and height.
    if (code < frxCustomPaperCode && frxGetPaperDimensions(code, w, h) && orientation == poLandscape)
        std::swap(w, h);
    // Margins must leave some width and height: left 150 plus right 150 on a 300 mm wide sheet
    // fail.
    if (fields[2].Value + fields[4].Value >= w || fields[3].Value + fields[5].Value >= h) {
        // The left margin edit takes the focus whichever pair of margins is at fault.
        FBadEdit = MarginLeftE;
        Why = res("psNoRoom");
        return false;
    }

    // Nothing is written before every check has passed; AlignChildren runs last, so it sees the
    // new size and margins.
    Page->SetOrientation(orientation);
    Page->SetPaperWidth(fields[0].Value);
    Page->SetPaperHeight(fields[1].Value);
    Page->SetPaperSize(code);
    Page->SetLeftMargin(fields[2].Value);
    Page->SetTopMargin(fields[3].Value);
    Page->SetRightMargin(fields[4].Value);
    Page->SetBottomMargin(fields[5].Value);
    Page->AlignChildren();
    // Set only on success, from the radio button the user left checked.
    FNeedRebuild = ApplyToAllRB->isChecked();
    return true;
}

void TfrxPageSettingsForm::OKBClick()
{
    QString why;
    if (ApplyToPage(why)) {
        accept();
        return;
    }
    // The dialog stays open; the bad edit gets the focus with its text selected, ready to be
    // retyped.
    frxMessageBox(why, res("mbError"), TfrxMsgIcon::Error, mbOK, mbOK, this);
    if (FBadEdit) {
        FBadEdit->setFocus();
        FBadEdit->selectAll();
    }
}

void TfrxPageSettingsForm::showEvent(QShowEvent *event)
{
    // frxShowPageSettings fills the fields before exec, so this fill only runs for a dialog that
    // was not filled yet.
    if (!FFilled)
        FillFields();
    QDialog::showEvent(event);
}

void TfrxPageSettingsForm::hideEvent(QHideEvent *event)
{
    // The next showing fills the fields again (texts and unit included).
    FFilled = false;
    QDialog::hideEvent(event);
}

void TfrxPageSettingsForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        // F1 opens the help and is not passed on to the dialog.
        frxResources().Help(this);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool frxShowPageSettings(TfrxReportPage *Page, TfrxReport *Report, bool &NeedRebuild)
{
    // False on every path that does not end in OK.
    NeedRebuild = false;
    if (!Page)
        return false;
    // A stack dialog parented to the active window, destroyed when the function returns.
    TfrxPageSettingsForm form(QApplication::activeWindow());
    form.Page = Page;
    form.Report = Report;
    form.FillFields();
    // Any result other than Accepted counts as Cancel.
    if (frxPrompts().ExecDialog(&form) != QDialog::Accepted)
        return false;
    NeedRebuild = form.NeedRebuild();
    return true;
}
