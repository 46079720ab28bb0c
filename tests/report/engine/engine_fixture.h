#pragma once

// A report with one A4 page (no margins: 793.7 x 1122.5 units of
// printable area) and a user source "DS" of rows the test gives, run by the
// real engine into the real store. Out(page) lists what a prepared page
// holds: each band with its top and the texts of its memos.

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "report/engine/frxEngine.h"
#include "report/model/frxBands.h"
#include "report/model/frxDataSets.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPreviewPages.h"
#include "report/views/frxMemoView.h"

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// What one band of a prepared page shows.
struct TfrxPlacedBand
{
    QString Name;
    double Top = 0;
    double Left = 0;
    double Height = 0;
    QStringList Texts; // its memos, in order
};

class EngineTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        R = std::make_unique<TfrxReport>();
        R->EngineOptions()->NewSilentMode = simSilent;
        R->EngineOptions()->DestroyForms = false;
        Page = new TfrxReportPage(R.get());
        Page->SetName(QStringLiteral("Page1"));
        DS = std::make_unique<TfrxUserDataSet>(nullptr);
        DS->SetUserName(QStringLiteral("DS"));
        DS->SetFields({QStringLiteral("N"), QStringLiteral("G")});
        DS->SetRangeEnd(reCount);
        DS->OnGetValue = [this](const QString &field, QVariant &v) {
            const int row = DS->RecNo();
            if (field == u"N")
                v = row + 1;
            else if (field == u"G")
                v = Groups.value(row);
        };
        R->DataSets()->Add(DS.get());
        SetRows(0);
    }
    void TearDown() override
    {
        R.reset();
        DS.reset();
    }

    void SetRows(int n) { DS->SetRangeEndCount(n); }

    template <class B>
    B *AddBand(const QString &Name, double Top, double Height, TfrxReportPage *OnPage = nullptr)
    {
        auto *b = new B(OnPage ? OnPage : Page);
        b->SetName(Name);
        b->SetTop(Top);
        b->SetHeight(Height);
        return b;
    }
    TfrxMasterData *AddData(const QString &Name, double Top, double Height, TfrxReportPage *OnPage = nullptr)
    {
        auto *b = AddBand<TfrxMasterData>(Name, Top, Height, OnPage);
        b->SetDataSet(DS.get());
        return b;
    }
    TfrxMemoView *AddMemo(TfrxComponent *Parent, const QString &Name, const QString &Text, double Left = 0,
                          double Top = 0, double Width = 200, double Height = 20)
    {
        auto *m = new TfrxMemoView(Parent);
        m->SetName(Name);
        m->SetBounds(Left, Top, Width, Height);
        m->SetText(Text);
        m->Font()->SetName(QStringLiteral("Liberation Sans"));
        return m;
    }

    bool Prepare() { return R->PrepareReport(); }
    TfrxPreviewPages *Store() { return dynamic_cast<TfrxPreviewPages *>(R->PreviewPages()); }
    TfrxEngine *Engine() { return dynamic_cast<TfrxEngine *>(R->Engine()); }
    int PageCount() { return Store()->Count(); }

    QList<TfrxPlacedBand> Out(int PageIndex)
    {
        QList<TfrxPlacedBand> r;
        TfrxReportPage *p = Store()->GetPage(PageIndex);
        if (!p)
            return r;
        for (TfrxComponent *c : p->Objects()) {
            auto *b = frx_cast<TfrxBand>(c);
            if (!b)
                continue;
            TfrxPlacedBand pb{b->Name(), b->Top(), b->Left(), b->Height(), {}};
            for (TfrxComponent *o : b->Objects())
                if (auto *m = frx_cast<TfrxCustomMemoView>(o))
                    pb.Texts << m->Text().trimmed();
            r << pb;
        }
        return r;
    }
    // Every text on a page, in order.
    QStringList Texts(int PageIndex)
    {
        QStringList r;
        for (const TfrxPlacedBand &b : Out(PageIndex))
            r << b.Texts;
        return r;
    }
    // The bands of that name on a page.
    QList<TfrxPlacedBand> Bands(int PageIndex, const QString &Name)
    {
        QList<TfrxPlacedBand> r;
        for (const TfrxPlacedBand &b : Out(PageIndex))
            if (b.Name == Name)
                r << b;
        return r;
    }

    std::unique_ptr<TfrxReport> R;
    TfrxReportPage *Page = nullptr;
    std::unique_ptr<TfrxUserDataSet> DS;
    QList<QVariant> Groups; // field G by row
    const double PageH = 297 * fr01cm;
};
