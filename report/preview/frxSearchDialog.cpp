/*
 * Builds the preview's find dialog in code: a text field, a hidden replace panel, two option
 * boxes, and OK and Cancel buttons wired to accept and reject. The proposed text comes from a
 * process-wide static string that only Accept() overwrites, so the caller has to call Accept()
 * after a confirmed search for the next dialog to offer the same text.
 */
#include "report/preview/frxSearchDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/frxRes.h"

TfrxSearchDialog::TfrxSearchDialog(QWidget *Parent) : QDialog(Parent)
{
    setWindowTitle(frxGet(300));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    if (QApplication::isRightToLeft())
        setLayoutDirection(Qt::RightToLeft);

    auto *layout = new QVBoxLayout(this);
    TextL = new QLabel(frxGet(301), this);
    TextE = new QLineEdit(this);
    TextE->setMinimumWidth(237);
    TextL->setBuddy(TextE);
    layout->addWidget(TextL);
    layout->addWidget(TextE);

    // The panel is built but hidden, and nothing in this file shows it, so the replace field stays
    // invisible unless other code shows the panel.
    ReplacePanel = new QWidget(this);
    auto *rl = new QVBoxLayout(ReplacePanel);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(new QLabel(frxGet(303), ReplacePanel));
    ReplaceE = new QLineEdit(ReplacePanel);
    rl->addWidget(ReplaceE);
    ReplacePanel->hide();
    layout->addWidget(ReplacePanel);

    SearchL = new QGroupBox(frxGet(302), this);
    auto *gl = new QVBoxLayout(SearchL);
    TopCB = new QCheckBox(frxGet(304), SearchL);
    CaseCB = new QCheckBox(frxGet(305), SearchL);
    gl->addWidget(TopCB);
    gl->addWidget(CaseCB);
    layout->addWidget(SearchL);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkB = new QPushButton(frxGet(1), this);
    OkB->setDefault(true);
    CancelB = new QPushButton(frxGet(2), this);
    buttons->addWidget(OkB);
    buttons->addWidget(CancelB);
    layout->addLayout(buttons);
    connect(OkB, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelB, &QPushButton::clicked, this, &QDialog::reject);

    TextE->setText(LastText());
    TextE->selectAll();
    // The width is fixed at the layout's preferred width or 252 pixels, whichever is larger; only
    // the height follows the contents.
    setFixedWidth(std::max(252, sizeHint().width()));
}

QString &TfrxSearchDialog::LastText()
{
    static QString text;
    return text;
}

void TfrxSearchDialog::Accept()
{
    LastText() = TextE->text();
}

void TfrxSearchDialog::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Selecting the text again on every show lets a reused dialog start with the whole proposed
    // text ready to be typed over.
    TextE->setFocus();
    TextE->selectAll();
}

void TfrxSearchDialog::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_F1) {
        frxResources().Help(this);
        return;
    }
    QDialog::keyPressEvent(Event);
}
