#pragma once

// A stand-in for the report engine, as small as the expression tests need:
// it walks one data band over its source, with an optional group (header
// condition, footer) and the band's footer, shows each band by evaluating
// its memos (what the real engine does through BeforePrint / GetData /
// AfterPrint) and keeps the aggregates as the engine must: AddItems before
// the walk, AddValue after each row, Reset after each band shown. What each
// memo showed is kept in Output as "Memo: text".
//
// The report under test is a TfrxReport whose services make this engine;
// the fixture installs them (StandInReportTest).

#include <QStringList>

#include <gtest/gtest.h>

#include "report/engine/frxAggregate.h"
#include "report/engine/frxCustomEngine.h"
#include "report/engine/frxScriptValues.h"
#include "report/frxRegistration.h"
#include "report/model/frxBands.h"
#include "report/model/frxDataSets.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/views/frxMemoView.h"

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// A user source whose fields all have one type.
class TfrxTestDataSet : public TfrxUserDataSet
{
public:
    using TfrxUserDataSet::TfrxUserDataSet;
    TfrxFieldType Type = fftNumeric;
    TfrxFieldType GetFieldType(const QString &) override { return Type; }
};

class TfrxStandInEngine : public TfrxCustomEngine
{
public:
    explicit TfrxStandInEngine(TfrxReport *Report) : Aggregates(Report), R(Report) {}

    // What the test builds: the page, its data band with source, footer and group.
    TfrxReportPage *Page = nullptr;
    TfrxDataBand *Data = nullptr;
    TfrxGroupHeader *GroupHeader = nullptr;
    TfrxAggregateList Aggregates;
    TfrxBand *CurBand = nullptr;
    QStringList Output;

    bool Run(bool, bool, TfrxReportPage *) override
    {
        FRunning = true;
        StartDate = 45000;
        StartTime = 0.5;
        Output.clear();
        Aggregates.Clear();
        Page->SubBands = {Data};
        if (GroupHeader) {
            Data->Group = GroupHeader;
            GroupHeader->SubBands = {GroupHeader};
        }
        Aggregates.AddItems(Page);
        auto *ds = frx_cast<TfrxDataSet>(Data->DataSet());
        QVariant group;
        ds->First();
        for (int row = 1; !ds->Eof(); ++row, ds->Next()) {
            if (GroupHeader) {
                const QVariant g = R->Calc(GroupHeader->Condition());
                if (row > 1 && g != group)
                    ShowBand(GroupHeader->Footer);
                group = g;
            }
            CurLine = CurLineThrough = row;
            ShowBand(Data);
            Aggregates.AddValue(Data, CurVColumn);
        }
        if (GroupHeader)
            ShowBand(GroupHeader->Footer);
        ShowBand(Data->Footer);
        FRunning = false;
        return true;
    }
    bool Running() const override { return FRunning; }

    QVariant GetAggregateValue(const QString &Name, const QString &Expression, TfrxBand *Band, int Flags) override
    {
        Variant v;
        Aggregates.GetValue(CurBand, CurVColumn, v, Flags, Band, Expression, Name);
        return frxToQVariant(v);
    }

    void ShowBand(TfrxBand *Band)
    {
        if (!Band)
            return;
        CurBand = Band;
        for (TfrxComponent *c : Band->AllObjects())
            if (auto *m = frx_cast<TfrxCustomMemoView>(c)) {
                R->CurObject = m->Name();
                m->BeforePrint();
                m->GetData();
                Output << m->Name() + QStringLiteral(": ") + m->Text().trimmed();
                m->AfterPrint();
            }
        Aggregates.Reset(Band);
        CurBand = nullptr;
    }

private:
    TfrxReport *R;
    bool FRunning = false;
};

// A report whose engine is the stand-in, with one page and a source "DS" of
// the rows given (one field "N", or the fields the test names).
class StandInReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frxRegisterReportClasses();
        Saved = frxReportServices();
        frxReportServices().CreateEngine = [](TfrxReport *r) { return std::make_unique<TfrxStandInEngine>(r); };
        R = std::make_unique<TfrxReport>();
        R->EngineOptions()->NewSilentMode = simSilent;
        // The tests look at the objects after a run.
        R->EngineOptions()->DestroyForms = false;
        Page = new TfrxReportPage(R.get());
        Page->SetName(QStringLiteral("Page1"));
        Engine()->Page = Page;
        DS = std::make_unique<TfrxTestDataSet>(nullptr);
        DS->SetUserName(QStringLiteral("DS"));
        DS->SetFields({QStringLiteral("N")});
        DS->SetRangeEnd(reCount);
        DS->OnGetValue = [this](const QString &field, QVariant &v) {
            const QVariantList row = Rows.value(DS->RecNo());
            const int i = DS->Fields().indexOf(field);
            v = i >= 0 ? row.value(i, frxNullValue()) : frxNullValue();
        };
        R->DataSets()->Add(DS.get());
    }
    void TearDown() override
    {
        R.reset();
        DS.reset();
        frxReportServices() = Saved;
    }

    TfrxStandInEngine *Engine() { return static_cast<TfrxStandInEngine *>(R->Engine()); }
    void SetRows(const QList<QVariantList> &rows)
    {
        Rows = rows;
        DS->SetRangeEndCount(int(rows.size()));
    }
    TfrxMasterData *AddDataBand()
    {
        auto *b = new TfrxMasterData(Page);
        b->SetName(QStringLiteral("MasterData1"));
        b->SetDataSet(DS.get());
        Engine()->Data = b;
        return b;
    }
    template <class B>
    B *AddBand(const QString &Name)
    {
        auto *b = new B(Page);
        b->SetName(Name);
        return b;
    }
    TfrxMemoView *AddMemo(TfrxComponent *Parent, const QString &Name, const QString &Text)
    {
        auto *m = new TfrxMemoView(Parent);
        m->SetName(Name);
        m->SetBounds(0, 0, 100, 20);
        m->SetText(Text);
        return m;
    }
    // What the memo showed each time, in order.
    QStringList Shown(const QString &Memo) const
    {
        QStringList r;
        for (const QString &line : static_cast<TfrxStandInEngine *>(R->Engine())->Output)
            if (line.startsWith(Memo + QStringLiteral(": ")))
                r << line.mid(Memo.size() + 2);
        return r;
    }

    TfrxReportServices Saved;
    std::unique_ptr<TfrxReport> R;
    TfrxReportPage *Page = nullptr;
    std::unique_ptr<TfrxTestDataSet> DS;
    QList<QVariantList> Rows;
};
