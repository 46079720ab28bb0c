#pragma once

// The page settings dialog the preview opens for one prepared page: paper
// (from the current printer's list, "Custom" first), width and height,
// orientation, the four margins, and whether the change applies to the
// current page or to all pages (the report is then prepared again).
//
// Lengths are shown in the display unit the settings store keeps under
// "Form.TfrxDesignerForm" / "Units" of the report's IniFile: 1 is inches,
// anything else centimetres. The page holds millimetres.
//
// Choosing a paper or an orientation asks the printer for the size it gives
// that paper (SetViewParams) and shows it. A custom size has no size of its
// own at the printer, so turning its orientation exchanges width and height.
// Typing in a size edit selects "Custom".
//
// OK checks every field before it changes anything: a field that is not a
// number, a paper side that is not positive (or over 5 m), a negative margin
// or margins that leave no room on the paper keep the dialog open with a
// message naming the field, and the page is not touched.

#include <QDialog>
#include <QHash>
#include <QPair>
#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TfrxCustomPrinter;
class TfrxReport;
class TfrxReportPage;

class TfrxPageSettingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TfrxPageSettingsForm(QWidget *parent = nullptr);

    // Set by the caller before the dialog is shown.
    TfrxReportPage *Page = nullptr;
    TfrxReport *Report = nullptr;
    // The printer whose papers are offered (default: the current printer).
    TfrxCustomPrinter *Printer = nullptr;

    // True when "Apply to all pages" was chosen.
    bool NeedRebuild() const { return FNeedRebuild; }
    // 0 centimetres, 1 inches (as read when the fields were filled).
    int Units() const { return FUnits; }

    // Fills every field from Page (captions from the string table, the unit
    // from the settings store). Done when the dialog is shown; callable
    // before, so that tests see the filled dialog.
    void FillFields();
    // What OK does: checks every field, then changes the page. False (and
    // the page untouched) when a field is bad; Why names it.
    bool ApplyToPage(QString &Why);

    QGroupBox *SizeL = nullptr, *OrientationL = nullptr, *MarginsL = nullptr, *OtherL = nullptr;
    QComboBox *SizeCB = nullptr;
    QLabel *WidthL = nullptr, *HeightL = nullptr;
    QLineEdit *WidthE = nullptr, *HeightE = nullptr;
    QLabel *UnitL[6] = {};
    QRadioButton *PortraitRB = nullptr, *LandscapeRB = nullptr;
    QLabel *PortraitImg = nullptr, *LandscapeImg = nullptr;
    QLabel *MarginLeftL = nullptr, *MarginTopL = nullptr, *MarginRightL = nullptr, *MarginBottomL = nullptr;
    QLineEdit *MarginLeftE = nullptr, *MarginTopE = nullptr, *MarginRightE = nullptr, *MarginBottomE = nullptr;
    QRadioButton *ApplyToCurRB = nullptr, *ApplyToAllRB = nullptr;
    QPushButton *OKB = nullptr, *CancelB = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void OKBClick();
    void SizeCBClick();
    void OrientationClick();
    void SizeEdited();
    // Asks the printer for the size of the chosen paper in the chosen
    // orientation and shows it; SwapCustom: a custom size turns with the page.
    void UpdateSize(bool SwapCustom);
    void ShowOrientationPicture();
    TfrxCustomPrinter *CurrentPrinter() const;
    QString ToUnits(double mm) const;
    // The text of an edit as millimetres; false when it is not a number.
    bool FromUnits(const QLineEdit *Edit, double &mm) const;
    // Shows a length and remembers the exact value behind the text.
    void SetLength(QLineEdit *Edit, double mm);

    int FUnits = 0;
    bool FUpdating = false;
    bool FNeedRebuild = false;
    bool FFilled = false;
    QLineEdit *FBadEdit = nullptr;
    // Per edit: the text shown and the millimetres it stands for.
    QHash<const QLineEdit *, QPair<QString, double>> FExact;
};

// Shows the dialog modally (through the prompts object) for Page; on OK the
// page is changed and NeedRebuild says whether all pages should follow it.
// Answers whether OK was pressed.
bool frxShowPageSettings(TfrxReportPage *Page, TfrxReport *Report, bool &NeedRebuild);
