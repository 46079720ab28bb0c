// "frx draw" of the certificate layout: one A5 landscape page on which every
// label stands where the layout puts it (read back from the PDF's word boxes).

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/layouts.h"
#include "report/model/frxComponent.h"
#include "report/model/frxReport.h"
#include "report/views/frxMemoView.h"

namespace {

// One word box from pdftotext -bbox, in PDF points, with y counted from the top of the page.
struct TWord
{
    double X0, Y0, X1, Y1;
    QString Text;
};

QString frxTool()
{
    return QStringLiteral(FRX_BINARY_DIR "/tools/frx/frx");
}

// Waits up to 120 seconds. It gives false on timeout, on a crash or on a nonzero exit. Only
// standard output is kept, and only when out is given.
bool run(const QString &program, const QStringList &args, QString *out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QList<TWord> words(const QString &html)
{
    QList<TWord> r;
    // Static, so the pattern is compiled once. It expects the attributes in exactly this order.
    static const QRegularExpression re(QString::fromLatin1(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        QString text = m.captured(5);
        // Only &amp; is unescaped; any other entity stays as it is in the text.
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        r.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                  m.captured(4).toDouble(), text});
    }
    return r;
}

TEST(LayoutsDraw, CertificateIsOneA5LandscapePageWithEveryLabelInPlace)
{
    if (!QFileInfo(frxTool()).isExecutable())
        GTEST_SKIP() << "frx tool not built";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString src = QStringLiteral(FRX_SOURCE_DIR "/app/layouts/certificate.fr3");
    const QString pdf = dir.filePath(QStringLiteral("cert.pdf"));
    ASSERT_TRUE(run(frxTool(), {QStringLiteral("draw"), src, pdf}));

    QString info;
    ASSERT_TRUE(run(QStringLiteral("pdfinfo"), {pdf}, &info));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
    ASSERT_TRUE(size.hasMatch());
    // 210 x 148 mm, wider than high.
    EXPECT_NEAR(size.captured(1).toDouble(), 210 / 25.4 * 72, 1.0);
    EXPECT_NEAR(size.captured(2).toDouble(), 148 / 25.4 * 72, 1.0);

    const QString html = dir.filePath(QStringLiteral("cert.html"));
    ASSERT_TRUE(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, html}));
    QFile f(html);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<TWord> all = words(QString::fromUtf8(f.readAll()));
    ASSERT_FALSE(all.isEmpty());

    // The layout itself gives the expected boxes: report units to points,
    // relative to the printable area 10 mm from the paper's edges.
    std::unique_ptr<TfrxReport> report = frxLoadLayout(frxCertificateLayoutPath, QStringLiteral("frxReport1"));
    // pt turns report units at 96 per inch into points, so 96 units give 72 points. margin is 10
    // mm in report units.
    const double pt = 72.0 / 96.0, margin = 10 * fr01cm;
    QList<TfrxMemoView *> memos;
    for (TfrxComponent *c : report->Pages(1)->Objects())
        if (auto *m = frx_cast<TfrxMemoView>(c))
            memos.append(m);
    // The memo count ties the test to the current layout; adding or removing a text object changes
    // it.
    ASSERT_EQ(memos.size(), 16);

    QHash<TfrxMemoView *, QList<TWord>> placed;
    for (const TWord &w : all) {
        // The word's centre is taken back into report units relative to the printable area. For
        // example, x = 100 pt gives 100 / 0.75 = 133.3 units, minus the margin.
        const double cx = (w.X0 + w.X1) / 2 / pt - margin, cy = (w.Y0 + w.Y1) / 2 / pt - margin;
        TfrxMemoView *owner = nullptr;
        // The first memo that contains the centre wins, so overlapping memos give the word to the
        // earlier object.
        for (TfrxMemoView *m : memos)
            if (cx >= m->Left() && cx <= m->Left() + m->Width() && cy >= m->Top() && cy <= m->Top() + m->Height()) {
                owner = m;
                break;
            }
        ASSERT_NE(owner, nullptr) << "a word outside every text object: " << w.Text.toStdString();
        placed[owner].append(w);
    }
    for (TfrxMemoView *m : memos) {
        SCOPED_TRACE(m->Name().toStdString());
        QList<TWord> ws = placed.value(m);
        ASSERT_FALSE(ws.isEmpty());
        // Words are sorted by their left edge and joined with spaces, which compares the memo's
        // text as a single line.
        std::sort(ws.begin(), ws.end(), [](const TWord &a, const TWord &b) { return a.X0 < b.X0; });
        QStringList texts;
        for (const TWord &w : ws)
            texts << w.Text;
        EXPECT_EQ(texts.join(u' ').toStdString(), m->Text().trimmed().toStdString());
        const double left = (m->Left() + margin) * pt, right = (m->Left() + m->Width() + margin) * pt;
        const double top = (m->Top() + margin) * pt, bottom = (m->Top() + m->Height() + margin) * pt;
        // The whole line inside the object (one point for glyph overhang).
        EXPECT_GE(ws.first().X0, left - 1);
        EXPECT_LE(ws.last().X1, right + 1);
        for (const TWord &w : ws) {
            EXPECT_GE(w.Y0, top - 1);
            EXPECT_LE(w.Y1, bottom + 1);
        }
        // A centred memo must have its midpoint within 2 points of the box centre. Any other memo
        // must start GapX inside its left edge.
        if (m->HAlign() == haCenter)
            EXPECT_NEAR((ws.first().X0 + ws.last().X1) / 2, (left + right) / 2, 2.0);
        else
            EXPECT_NEAR(ws.first().X0, left + m->GapX() * pt, 1.5);
    }
}

} // namespace
