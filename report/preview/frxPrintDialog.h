#pragma once

// The print dialog: printer, pages, copies, page filter and order, duplex,
// print mode and sheet. It edits the report's PrintOptions and the duplex
// choice of one print run; the printer chosen stays current afterwards.
//
// State rules worth knowing:
// - the sheet chosen is kept across a change of printer when the new printer
//   has that paper ("Default" otherwise);
// - the sheet box is enabled only in the modes other than "Default", and
//   choosing such a mode while the box shows "Default" proposes A4;
// - "Default" in the sheet box is the printer's own paper (code 256), and a
//   sheet of 256 opens showing "Default", so OK without changes never
//   changes the paper;
// - "Print to file" asks for the file on OK (its extension becomes .prn);
//   cancelling that question cancels the dialog;
// - Cancel puts the printer back that was current when the dialog opened.

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>

#include "platform/frxPrintTypes.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;
class TfrxReport;

class TfrxPrintDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrxPrintDialog(QWidget *Parent = nullptr);

    // Set before Init: the report whose options are edited, the duplex
    // choice (in and out) and the page the preview shows ("Current page").
    TfrxReport *AReport = nullptr;
    TfrxDuplexMode ADuplexMode = dmNone;
    int CurPreviewPage = 1;

    // Shows the report's options in the controls.
    void Init();
    // A file was chosen with "Print to file" on the final OK.
    bool FileChosen() const { return FFileChosen; }
    // The printer index when the dialog opened.
    int OldIndex() const { return FOldIndex; }

    QGroupBox *Label12 = nullptr;
    QLabel *NameL = nullptr;
    QComboBox *PrintersCB = nullptr;
    QPushButton *PropButton = nullptr;
    QLabel *WhereL = nullptr;
    QLabel *WhereL1 = nullptr;
    QCheckBox *FileCB = nullptr;
    QGroupBox *Label1 = nullptr;
    QRadioButton *AllRB = nullptr;
    QRadioButton *CurPageRB = nullptr;
    QRadioButton *PageNumbersRB = nullptr;
    QLineEdit *PageNumbersE = nullptr;
    QLabel *DescrL = nullptr;
    QGroupBox *Label2 = nullptr;
    QLabel *CopiesL = nullptr;
    QSpinBox *CopiesE = nullptr; // the edit with its up-down control
    QCheckBox *CollateCB = nullptr;
    QWidget *CopiesPB = nullptr;
    QGroupBox *OtherGB = nullptr;
    QLabel *PrintL = nullptr;
    QComboBox *PrintPagesCB = nullptr;
    QLabel *OrderL = nullptr;
    QComboBox *OrderCB = nullptr;
    QLabel *DuplexL = nullptr;
    QComboBox *DuplexCB = nullptr;
    QGroupBox *ScaleGB = nullptr;
    QComboBox *PrintModeCB = nullptr;
    QLabel *PagSizeL = nullptr;
    QComboBox *PagPageSizeCB = nullptr;
    QPushButton *OkB = nullptr;
    QPushButton *CancelB = nullptr;

    // The pictures of collated and uncollated copies, and of the four print modes.
    static QImage CollatePicture(bool Collated);
    static QImage PrintModePicture(int Mode);

    void done(int Result) override;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void PrinterChanged();
    void PrintModeChanged();
    void PropertiesClicked();
    // The sheet box entry of a paper code of the current printer: 0 is
    // "Default" (256, or a paper the printer lacks).
    int SheetPosition(int Code) const;

    int FOldIndex = -1;
    bool FFileChosen = false;
};
