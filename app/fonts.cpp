#include "app/fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <fontconfig/fontconfig.h>

#include <cmath>

namespace {

// How many faces a font lists: the first few cover every character a
// caption of the window can hold; the toolkit's own fallback is behind them.
constexpr int maxFaces = 8;

// A bold face must put down this much more ink than the regular one.
constexpr double boldInkRatio = 1.15;

// Text whose width stands for a caption's (Cyrillic, as the window's).
const QString widthSample = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю 1234");

struct TFace
{
    QString Family;
    int Stretch = QFont::Unstretched;
};

QFont faceFont(const QString &family, QFont::Weight weight, int stretch, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setStretch(stretch);
    return font;
}

// Fontconfig's weight of a face against the weight asked for: bold asks for
// demibold or heavier, regular for book to medium.
bool weightFits(int fcWeight, QFont::Weight weight)
{
    if (weight >= QFont::DemiBold)
        return fcWeight >= FC_WEIGHT_DEMIBOLD;
    return fcWeight >= FC_WEIGHT_BOOK && fcWeight <= FC_WEIGHT_MEDIUM;
}

// The toolkit has a face of the family that really has the weight: one it
// need not thicken itself and, for bold, one heavier than the regular face.
bool hasWeight(const QString &family, QFont::Weight weight, int stretch)
{
    bool listed = false;
    for (const QString &style : QFontDatabase::styles(family)) {
        if (QFontDatabase::italic(family, style))
            continue;
        const int w = QFontDatabase::weight(family, style);
        if (weight >= QFont::DemiBold ? w >= QFont::DemiBold : (w >= QFont::Normal && w <= QFont::Medium))
            listed = true;
    }
    if (!listed || weight < QFont::DemiBold)
        return listed;
    const double regular = vodInkOf(family, QFont::Normal, stretch);
    return regular <= 0 || vodInkOf(family, weight, stretch) >= regular * boldInkRatio;
}

// Fontconfig's ranking of the installed upright faces for the request,
// keeping those that really have the weight.
QList<TFace> rankedFaces(const QString &family, QFont::Weight weight)
{
    QList<TFace> result;
    FcPattern *pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight >= QFont::DemiBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult status = FcResultNoMatch;
    FcFontSet *set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &status);
    for (int i = 0; set && i < set->nfont && result.size() < maxFaces; ++i) {
        const FcPattern *face = set->fonts[i];
        FcChar8 *faceFamily = nullptr;
        int faceWeight = 0, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
        FcBool outline = FcFalse;
        if (FcPatternGetString(face, FC_FAMILY, 0, &faceFamily) != FcResultMatch ||
            FcPatternGetInteger(face, FC_WEIGHT, 0, &faceWeight) != FcResultMatch)
            continue;
        FcPatternGetInteger(face, FC_SLANT, 0, &slant);
        FcPatternGetInteger(face, FC_WIDTH, 0, &width);
        FcPatternGetBool(face, FC_OUTLINE, 0, &outline);
        const TFace candidate{QString::fromUtf8(reinterpret_cast<const char *>(faceFamily)), width};
        const bool seen = std::any_of(result.begin(), result.end(), [&](const TFace &f) {
            return f.Stretch == candidate.Stretch &&
                   f.Family.compare(candidate.Family, Qt::CaseInsensitive) == 0;
        });
        if (!outline || slant != FC_SLANT_ROMAN || !weightFits(faceWeight, weight) || seen ||
            !hasWeight(candidate.Family, weight, candidate.Stretch))
            continue;
        result << candidate;
    }
    if (set)
        FcFontSetDestroy(set);
    FcPatternDestroy(pattern);
    return result;
}

} // namespace

double vodInkOf(const QString &family, QFont::Weight weight, int stretch)
{
    const QRawFont raw = QRawFont::fromFont(faceFont(family, weight, stretch, 64));
    if (!raw.isValid() || raw.familyName().compare(family, Qt::CaseInsensitive) != 0)
        return 0;
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("НОнобаeHOno"));
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    QPainterPath path;
    qreal x = 0;
    for (qsizetype i = 0; i < glyphs.size() && i < advances.size(); ++i) {
        path.addPath(raw.pathForGlyph(glyphs[i]).translated(x, 64));
        x += advances[i].x();
    }
    QImage image(int(x) + 2, 96, QImage::Format_Alpha8);
    image.fill(0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::black);
    painter.end();
    double ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int i = 0; i < image.width(); ++i)
            ink += line[i];
    }
    return ink / 255;
}

namespace {

TVodFaces findFaces(const QString &family, QFont::Weight weight)
{
    QList<TFace> faces = rankedFaces(family, weight);
    TVodFaces result;
    if (faces.isEmpty()) {
        result.Families << family; // no answer from fontconfig: the toolkit decides
        return result;
    }
    const bool asked = faces.front().Family.compare(family, Qt::CaseInsensitive) == 0 &&
                       faces.front().Stretch == QFont::Unstretched;
    if (!asked) {
        // The widths the window was laid out for: the face the toolkit would
        // draw for the request, true to its weight or not.
        const qreal target = QFontMetricsF(faceFont(family, weight, QFont::Unstretched, 64))
                                 .horizontalAdvance(widthSample);
        qsizetype best = 0;
        qreal bestDiff = 0;
        for (qsizetype i = 0; i < faces.size(); ++i) {
            const qreal w = QFontMetricsF(faceFont(faces[i].Family, weight, faces[i].Stretch, 64))
                                .horizontalAdvance(widthSample);
            if (i == 0 || std::abs(w - target) < bestDiff) {
                best = i;
                bestDiff = std::abs(w - target);
            }
        }
        faces.move(best, 0);
    }
    result.Stretch = faces.front().Stretch;
    for (const TFace &f : faces)
        if (!result.Families.contains(f.Family, Qt::CaseInsensitive))
            result.Families << f.Family;
    return result;
}

} // namespace

TVodFaces vodFaces(const QString &family, QFont::Weight weight)
{
    // Ranking and measuring faces takes a few tens of milliseconds and the
    // window asks for the same few fonts again and again: the answers are
    // kept until the installed fonts change.
    static QMutex lock;
    static QHash<QString, TVodFaces> answers;
    static bool watching = false;
    QMutexLocker locker(&lock);
    if (!watching && qGuiApp) {
        watching = true;
        QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] {
            QMutexLocker l(&lock);
            answers.clear();
        });
    }
    const QString key = family + QLatin1Char('\n') + QString::number(int(weight));
    const auto it = answers.constFind(key);
    if (it != answers.constEnd())
        return *it;
    const TVodFaces faces = findFaces(family, weight);
    answers.insert(key, faces);
    return faces;
}

QFont vodFont(const QString &family, int pixelSize, bool bold)
{
    const QFont::Weight weight = bold ? QFont::Bold : QFont::Normal;
    const TVodFaces faces = vodFaces(family, weight);
    QFont font;
    font.setFamilies(faces.Families);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setStretch(faces.Stretch);
    return font;
}
