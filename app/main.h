#pragma once

// The certificate window: six text fields and a date picker holding the data
// of one driver's profession certificate, the commands that check, clear,
// save and load the data, print it, and show the sample of the blank.

#include <QDate>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QString>

#include <array>
#include <memory>

#include "app/certificate.h"
#include "app/printoffset.h"
#include "app/recentfiles.h"

class QAction;
class QCloseEvent;
class QDateEdit;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class TfmPicture;
class TfrxReport;

class TfmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfmMain(QWidget *parent = nullptr);
    ~TfmMain() override;

    // The completeness check: the first empty field of Edit_1 ... Edit_6 is
    // reported in a message box and the answer is false; true when every
    // field holds some text (spaces count).
    bool CorrectAll();

    // The texts the certificate layout receives: (text object name, text)
    // for Memo1 ... Memo6 and Memo_date, in that order.
    QList<QPair<QString, QString>> PreprintTexts() const;
    // Writes them into the certificate layout (frxReport1).
    void preprint();
    // After preprint: when a field's text is wider than its text object on
    // the blank, names the fields and asks whether to print anyway. False
    // (nothing to print) on No; the first such field then has the focus.
    bool ConfirmFit();
    // The entered texts and date.
    TCertificateData CertificateData() const;

    // One piece of a date's text for the certificate: kind "day" (two
    // digits), "month" (the month's name in the genitive) or "year".
    static QString Monthstr(const QString &kind, const QDate &date);
    // The date line of the certificate: «05»  мая  2015 г.
    static QString DateText(const QDate &date);

    // A component of the window by name, ignoring letter case.
    QObject *FindComponent(const QString &name) const;

    // The full path of the certificate data file last opened (empty until
    // the first Open).
    const QString &FileOpenName() const { return FFileOpenName; }

    // The commands.
    void N10Click(); // Open
    void N2Click();  // Save as
    void N3Click();  // Save
    void N4Click();  // Exit
    void N6Click();  // Clear form
    void N7Click();  // Print certificate
    void N11Click(); // Print template
    void N12Click(); // Show sample
    void N9Click();  // About
    void N13Click(); // Print offset calibration

    // The texts and date as they stand now, and whether they differ from
    // what was last opened or saved (at the start: the empty form).
    bool IsModified() const;

    // Exit asks first when the data changed since the last open or save:
    // "Сохранить изменения?" Yes saves (where "Сохранить" would, otherwise
    // through "Сохранить как..."), No drops the changes, Cancel stays. True
    // when the window may close.
    bool CanClose();

    // The text of the "О программе" box: name, version, what it is for.
    static QString AboutText();

    // The recent files at the end of the "Файл" menu, newest first.
    const QStringList &RecentFiles() const { return FRecent.Files(); }
    QList<QAction *> RecentActions() const { return FRecentActions; }

    // Fields, menu items and buttons, named as the commands refer to them.
    QLineEdit *Edit_1 = nullptr;
    QLineEdit *Edit_2 = nullptr;
    QLineEdit *Edit_3 = nullptr;
    QLineEdit *Edit_4 = nullptr;
    QLineEdit *Edit_5 = nullptr;
    QLineEdit *Edit_6 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;

    QAction *N1 = nullptr;  // "Файл"
    QAction *N10 = nullptr; // "Открыть"
    QAction *N2 = nullptr;  // "Сохранить как..."
    QAction *N3 = nullptr;  // "Сохранить"
    QAction *N4 = nullptr;  // "Выход"
    QAction *N5 = nullptr;  // "Печать"
    QAction *N6 = nullptr;  // "Очистить форму"
    QAction *N7 = nullptr;  // "Печать свидетельства"
    QAction *N11 = nullptr; // "Печать шаблона"
    QAction *N12 = nullptr; // "Просмотр образца свидетельства"
    QAction *N13 = nullptr; // "Смещение печати..."
    QAction *N8 = nullptr;  // "Помощь"
    QAction *N9 = nullptr;  // "О программе"

    QPushButton *Button1 = nullptr; // "ПЕЧАТЬ"
    QPushButton *Button2 = nullptr; // "ОЧИСТИТЬ"
    QPushButton *Button3 = nullptr; // "ПЕЧАТЬ ШАБЛОНА"
    QPushButton *Button4 = nullptr; // "Вид свидетельства"
    QPushButton *BitBtn1 = nullptr; // "Выход"

    QWidget *Client = nullptr;       // the client area, 615 x 397
    QFrame *Panel1 = nullptr;        // bottom panel
    QFrame *Panel3 = nullptr;        // its right part holding BitBtn1
    QFrame *Panel2 = nullptr;        // right panel with the large buttons
    QSplitter *Splitter1 = nullptr;
    QScrollArea *ScrollBox1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;

    TfmPicture *Picture() const { return FPicture; }

    // The two built-in report layouts, owned by the window for its lifetime:
    // the certificate (its text objects receive the entered data) and the
    // empty template of the blank.
    TfrxReport *frxReport1() const { return FReport1.get(); }
    TfrxReport *frxReport_shablon() const { return FReportShablon.get(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateControls();
    void CreateMenu();
    void FormCreate();
    void LoadLayouts();
    QLabel *AddLabel(const QString &text, int x, int y);
    QLineEdit *AddEdit(const QString &name, int x, int y, int w, int h, Qt::Alignment align,
                       int pixelSize, bool bold);
    QString InitialDir() const;
    bool OpenDataFile(const QString &fileName);
    void OpenRecent(const QString &fileName);
    bool WriteDataFile(const QString &fileName);
    bool SaveAs();
    void UpdateRecentMenu();

    struct TFormData
    {
        std::array<QString, 6> Texts;
        QDate Date;
        bool operator==(const TFormData &) const = default;
    };
    TFormData FormData() const;
    // Shows a layout in the preview, from which the user prints.
    void ShowLayout(TfrxReport *report);

    QString FFileOpenName;
    TFormData FSaved; // as last opened or saved
    TRecentFiles FRecent;
    QMenu *FFileMenu = nullptr;
    QList<QAction *> FRecentMenuItems; // files and the separators around them
    QList<QAction *> FRecentActions;
    TfmPicture *FPicture = nullptr;
    std::unique_ptr<TfrxReport> FReport1;
    std::unique_ptr<TfrxReport> FReportShablon;
    // The print offset each layout's pages are moved by now.
    TPrintOffset FOffset1;
    TPrintOffset FOffsetShablon;
};

// The one certificate window of the program (set while it exists).
extern TfmMain *fmMain;
