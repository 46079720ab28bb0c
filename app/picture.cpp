/*
 * Builds the sample window: a fixed-size dialog whose label shows the sample picture from the
 * program's resources, above a raised bottom panel whose close button rejects the dialog. The
 * global fmPicture points to the first such dialog created and is cleared only when that same
 * dialog is destroyed.
 */
#include "app/picture.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>

TfmPicture *fmPicture = nullptr;

static void initAppResources()
{
    // The resources live in a static library: make sure they are linked in.
    Q_INIT_RESOURCE(vodcert);
}

QImage TfmPicture::SampleImage()
{
    initAppResources();
    return QImage(QStringLiteral(":/vodcert/sample.bmp"));
}

TfmPicture::TfmPicture(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmPicture"));
    setWindowTitle(QStringLiteral("Свидетельство о профессии водителя"));
    // A dialog border: fixed size, no resizing.
    setFixedSize(907, 679);
    setSizeGripEnabled(false);
    move(0, 0);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The picture takes the dialog's height less the 41-pixel bottom panel, 679 - 41 = 638 pixels,
    // and the panel starts just below it.
    Image1->setGeometry(0, 0, 907, 679 - 41);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(QPixmap::fromImage(SampleImage()));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(0, 679 - 41, 907, 41);

    BitBtn1 = new QPushButton(QStringLiteral("Закрыть"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BitBtn1->setGeometry(768, 6, 113, 25);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);

    // Only the first window created becomes fmPicture; a later one leaves the pointer as it is.
    if (!fmPicture)
        fmPicture = this;
}

TfmPicture::~TfmPicture()
{
    if (fmPicture == this)
        fmPicture = nullptr;
}
