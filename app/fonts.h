#pragma once

// Fonts of the certificate window. The window asks for Tahoma in a few pixel
// sizes, regular and bold. What a machine offers under that name may lack a
// character (the face then leaves it to whatever the toolkit picks) or a
// weight: the bold Tahoma of fonts-wine is the regular outlines set wider
// apart, so bold captions would come out light and letter-spaced. Here a
// font is a list of faces that really have the weight asked for, in the
// order fontconfig ranks them for the request; the first face of the list
// that has a character draws it. When the face asked for does not really
// have the weight, the face put first is the one whose widths come closest
// to it, so that captions keep the room the window gives them.

#include <QFont>
#include <QStringList>

struct TVodFaces
{
    QStringList Families;                 // best first
    int Stretch = QFont::Unstretched;     // width of the first face
};

// The faces for a request of `family` in `weight` (upright).
TVodFaces vodFaces(const QString &family, QFont::Weight weight);

// A font of `family` at `pixelSize`, regular or bold, drawn from vodFaces.
QFont vodFont(const QString &family, int pixelSize, bool bold);

// The ink that the outlines of a sample text put down at 64 pixels in the
// family's face of that weight and width, in pixels (0 when the toolkit has
// no face of the family). A bold face worth the name puts down clearly more
// than the regular face of its family.
double vodInkOf(const QString &family, QFont::Weight weight, int stretch = QFont::Unstretched);
