#pragma once

// Shared helpers of the frame, fill, view, shape, line and picture tests:
// drawing into an image and reading pixels back as colours, and a small
// evaluator of fixed expressions.

#include <QHash>
#include <QImage>
#include <QString>
#include <QVariant>

#include <functional>
#include <ostream>

#include "platform/frxCanvasQt.h"
#include "platform/frxColor.h"
#include "report/views/frxEvaluator.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace frxtest {

// The colour of an image pixel as 0x00BBGGRR.
inline TColor px(const QImage &img, int x, int y)
{
    const QRgb c = img.pixel(x, y);
    return frxRGB(qRed(c), qGreen(c), qBlue(c));
}

inline bool isWhite(const QImage &img, int x, int y) { return px(img, x, y) == clWhite; }

// Draws with `paint` on a white image of w x h pixels at 96 pixels per inch.
inline QImage render(int w, int h, const std::function<void(TfrxCanvas *)> &paint)
{
    TfrxImageCanvas c(w, h);
    paint(&c);
    return c.Image().convertToFormat(QImage::Format_RGB32);
}

// Answers known expressions from a table; anything else gives its own text.
class TTableEvaluator : public TfrxExpressionEvaluator
{
public:
    QHash<QString, QVariant> Values;
    QString Language = QStringLiteral("PascalScript");
    TfrxComponent *Current = nullptr;
    int Calls = 0;

    QVariant Calc(const QString &Expr) override
    {
        ++Calls;
        return Values.contains(Expr) ? Values.value(Expr) : QVariant(Expr);
    }
    QString ScriptLanguage() const override { return Language; }
    void SetCurrentObject(TfrxComponent *Obj) override { Current = Obj; }
};

} // namespace frxtest
