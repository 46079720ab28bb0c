#pragma once

// A report with one template page and a stand-in engine, so that tests can
// fill the store of prepared pages through its engine API the way the
// engine does.

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/frxXML.h"
#include "report/model/frxBands.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPreviewPages.h"
#include "report/views/frxMemoView.h"
#include "report/views/frxPictureView.h"

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// What the store reads of the engine while it prepares.
class TfrxTestEngine : public TfrxReportEngine
{
public:
    bool Run(bool, bool, TfrxReportPage *) override { return false; }
    bool Running() const override { return IsRunning; }
    bool FirstPass() const override { return IsFirstPass; }
    double CurY() const override { return Y; }
    int TotalPages() const override { return Total; }

    bool IsRunning = true;
    bool IsFirstPass = false;
    double Y = 0;
    int Total = 0;
};

// PNG bytes of a small picture of one colour (distinct pictures by colour).
inline QByteArray frxTestPng(QRgb colour, int w = 4, int h = 3)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

class PreviewPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        R.EngineOptions()->NewSilentMode = simSilent;
        P = dynamic_cast<TfrxPreviewPages *>(R.PreviewPages());
        ASSERT_NE(P, nullptr) << "the store's factory is installed by the class registration";
        P->SetEngine(&E);

        Page1 = new TfrxReportPage(&R);
        Page1->SetName(QStringLiteral("Page1"));
        Page1->SetLeftMargin(10);
        Page1->SetTopMargin(10);
        Page1->SetRightMargin(10);
        Page1->SetBottomMargin(10);
        Header = new TfrxPageHeader(Page1);
        Header->SetName(QStringLiteral("PageHeader1"));
        Header->SetHeight(30);
        Band = new TfrxMasterData(Page1);
        Band->SetName(QStringLiteral("MasterData1"));
        Band->SetTop(40);
        Band->SetHeight(20);
        Memo = new TfrxMemoView(Band);
        Memo->SetName(QStringLiteral("Memo1"));
        Memo->SetBounds(0, 0, 200, 18);
        Memo->Font()->SetName(QStringLiteral("Liberation Sans"));
        Memo->Font()->SetSize(12);
        Memo->SetText(QStringLiteral("design text"));
    }

    // The engine's calls for one preparation of `pages` pages with `rows`
    // rows each: row r of page p has its band at 40 + 20 r and its memo
    // reading "p.r" (both from 1).
    void Prepare(int pages, int rows)
    {
        E.IsRunning = true;
        P->Initialize();
        P->AddSourcePage(Page1);
        P->BeginPass();
        for (int p = 1; p <= pages; ++p) {
            P->AddPage(Page1);
            P->AddObject(Header);
            for (int r = 1; r <= rows; ++r)
                AddRow(QStringLiteral("%1.%2").arg(p).arg(r), 40 + 20 * r);
        }
        P->Finish();
        E.IsRunning = false;
    }

    // One band row on the current page, as the engine outputs it.
    void AddRow(const QString &text, double top)
    {
        const double oldTop = Band->Top();
        const QString oldText = Memo->Text();
        Band->SetTop(top);
        Memo->SetText(text);
        P->AddObject(Band);
        Band->SetTop(oldTop);
        Memo->SetText(oldText);
    }

    // The texts of the memos of a rebuilt page, in tree order.
    QStringList MemoTexts(int index)
    {
        QStringList r;
        TfrxReportPage *page = P->GetPage(index);
        if (!page)
            return r;
        for (TfrxComponent *c : page->AllObjects())
            if (auto *m = frx_cast<TfrxCustomMemoView>(c))
                r << m->Text().trimmed();
        return r;
    }

    // The whole store as bytes.
    QByteArray Saved(TfrxPreviewPages *pages = nullptr)
    {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        (pages ? pages : P)->SaveToStream(&b);
        return b.data();
    }

    QTemporaryDir Dir;
    TfrxReport R;
    TfrxTestEngine E;
    TfrxPreviewPages *P = nullptr;
    TfrxReportPage *Page1 = nullptr;
    TfrxPageHeader *Header = nullptr;
    TfrxMasterData *Band = nullptr;
    TfrxMemoView *Memo = nullptr;
};
