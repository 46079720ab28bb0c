#pragma once

// The sample window: a picture of the two inner pages of a blank certificate
// booklet, shown unscaled, with a close button.

#include <QDialog>
#include <QImage>

class QFrame;
class QLabel;
class QPushButton;

class TfmPicture : public QDialog
{
    Q_OBJECT

public:
    explicit TfmPicture(QWidget *parent = nullptr);
    ~TfmPicture() override;

    // The sample picture of the program's resources (908 x 640, 256 colours).
    static QImage SampleImage();

    QLabel *Image1 = nullptr;
    QFrame *Panel1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // "Закрыть"
};

// The sample window of the program (set while it exists).
extern TfmPicture *fmPicture;
