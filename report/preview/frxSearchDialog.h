#pragma once

// The text search dialog of the preview: the text to find (the text searched
// for last is proposed, selected), "Search from beginning" and "Case
// sensitive". The caller runs it through the prompts object and reads the
// fields; Accept() remembers the text for the next time.

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TfrxSearchDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrxSearchDialog(QWidget *Parent = nullptr);

    // Remembers the text as the one proposed next time.
    void Accept();
    // The text searched for last (for the life of the program).
    static QString &LastText();

    QLabel *TextL;
    QLineEdit *TextE;
    QWidget *ReplacePanel;
    QLineEdit *ReplaceE;
    QGroupBox *SearchL;
    QCheckBox *TopCB;
    QCheckBox *CaseCB;
    QPushButton *OkB;
    QPushButton *CancelB;

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
};
