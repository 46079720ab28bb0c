#pragma once

// Aggregate functions: SUM, AVG, MIN, MAX and COUNT over the rows of a data
// band, shown in a footer-type band (the data band's footer, a group
// footer, the page footer, the column footer, the report summary).
//
// Call syntax inside a memo's bracketed expression:
//   SUM(Expression [, Band [, Flags]])   and likewise AVG, MIN, MAX
//   COUNT(Band [, Flags])
// Band names a data band (default: the data band that owns the footer);
// Flags adds 1 (count the rows of the band while it is invisible) and 2
// (running total: not restarted when the footer is shown).
//
// The engine drives one TfrxAggregateList per run:
//
//   list.Clear();                         // the run starts
//   list.AddItems(page);                  // each report page, after its band tree is built
//   ... for each row shown of a data band:
//   list.AddValue(band, engine.CurVColumn);
//   ... after every band shown (footers restart their accumulators):
//   list.Reset(band);
//   ... while a footer's memo is evaluated, SUM(...) reaches
//   engine.GetAggregateValue(name, expr, band, flags), which answers
//   list.GetValue(curBand, curVColumn, value, flags, band, expr, name);
//   list.ClearValues();                   // between the two passes of a double-pass run
//
// Keep blocks: StartKeep/EndKeep around rows that may move to the next page
// (page-footer items collect them apart and take them when the block ends);
// DeleteValue takes back the last row of a band (a kept footer moving to the
// next page with it; the engine adds the row again afterwards).
//
// AddItems reads the band tree the engine built: the page's SubBands (its
// top-level data bands, horizontal and vertical), each band's SubBands
// (child data bands), Footer, Group (the outermost group header; its
// SubBands hold the chain of group headers, outermost first, itself first,
// and each header's Footer its group footer) and Child chains.

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

#include "script/fs_ivariant.h"

class TfrxBand;
class TfrxComponent;
class TfrxCustomMemoView;
class TfrxReport;
class TfrxReportPage;
class TfsScript;

enum TfrxAggregateFunction { agSum, agAvg, agMin, agMax, agCount };

// The function a name stands for (SUM, AVG, MIN, MAX, any letter case,
// surrounding blanks ignored; anything else agCount).
TfrxAggregateFunction frxAggregateFunctionOf(const QString &Name);

class TfrxAggregateItem
{
public:
    explicit TfrxAggregateItem(TfrxReport *Report) : FReport(Report) {}

    // Reads the call text ("SUM(<DS."X">, MasterData1, 2)"): function,
    // expression, band (looked up among the report's objects; DefaultBand
    // when none is named) and flags.
    void ParseName(const QString &Name, TfrxBand *DefaultBand);
    // The same with the arguments already split (as the language's parser
    // read them).
    void ParseCall(const QString &Name, const QStringList &Args, TfrxBand *DefaultBand);
    // Takes the current row of FBand (VColumn >= 1: into that vertical column).
    void Calc(int VColumn);
    // The accumulated value (Null becomes 0); with vertical columns, the column's.
    Variant Value(int VColumn) const;
    // Restarts, unless a running total has counted rows (Full: restart in any case).
    void Reset(bool Full = false);
    void StartKeep();
    void EndKeep();
    void DeleteValue();

    TfrxAggregateFunction Function() const { return FAggregateFunction; }
    TfrxBand *Band() const { return FBand; }
    TfrxBand *ParentBand() const { return FParentBand; }
    bool CountInvisibleBands() const { return FCountInvisibleBands; }
    bool DontReset() const { return FDontReset; }
    const QString &Expression() const { return FExpression; }
    const QString &OriginalName() const { return FOriginalName; }
    const QString &MemoName() const { return FMemoName; }
    bool IsPageFooter() const { return FIsPageFooter; }
    int ItemsCount() const { return FItemsCount; }

private:
    friend class TfrxAggregateList;
    struct Column
    {
        Variant Value = Variant::Null();
        int Count = 0;
    };
    // Combines v into the value and count (a row taken).
    void Combine(Variant &Value, int &Count, const Variant &v) const;

    TfrxReport *FReport;
    TfrxAggregateFunction FAggregateFunction = agCount;
    TfrxBand *FBand = nullptr;
    bool FCountInvisibleBands = false;
    bool FDontReset = false;
    QString FExpression;
    bool FIsPageFooter = false;
    // Vertical columns by number (empty while none has been used).
    QHash<int, Column> FColumns;
    int FItemsCount = 0;
    Variant FItemsValue = Variant::Null();
    bool FKeeping = false;
    int FLastCount = 0;
    Variant FLastValue = Variant::Null();
    QString FMemoName;
    QString FOriginalName;
    TfrxBand *FParentBand = nullptr;
    int FTempItemsCount = 0;
    Variant FTempItemsValue = Variant::Null();
};

class TfrxAggregateList
{
public:
    explicit TfrxAggregateList(TfrxReport *Report);
    ~TfrxAggregateList();
    TfrxAggregateList(TfrxAggregateList &&) noexcept;
    TfrxAggregateList &operator=(TfrxAggregateList &&) noexcept;

    void Clear() { FList.clear(); }
    // Finds the aggregate calls in the memos of the page's footer-type bands.
    void AddItems(TfrxReportPage *Page);
    // The calls in a memo that is shown in ShownIn although it belongs to
    // another band (a cell of a horizontal band shown by a vertical footer):
    // they count the rows of DataBand and are read while ShownIn is shown.
    void AddCellItems(TfrxCustomMemoView *Memo, TfrxBand *DataBand, TfrxBand *ShownIn);
    // Every item of that data band takes the current row.
    void AddValue(TfrxBand *Band, int VColumn = 0);
    // Every item of that data band takes back its last row.
    void DeleteValue(TfrxBand *Band);
    // Every item shown in that band restarts (running totals that counted keep going).
    void Reset(TfrxBand *ParentBand);
    // Page-footer items collect rows apart / take them back in.
    void StartKeep();
    void EndKeep();
    // Every item restarts, running totals included.
    void ClearValues();
    // The value for a call evaluated while ParentBand is shown: the first
    // item of that parent band with the function of Name, the same
    // expression (trimmed, letter case ignored), the same band when Band is
    // given, and the flags of Flags. False (Value Null) when none matches.
    bool GetValue(TfrxBand *ParentBand, int VColumn, Variant &Value, int Flags, TfrxBand *Band,
                  const QString &Expression, const QString &Name) const;
    // The value of the first item of that parent band whose call text is Name
    // (letter case ignored).
    bool GetValue(TfrxBand *ParentBand, const QString &Name, Variant &Value, int VColumn = 0) const;

    int Count() const { return int(FList.size()); }
    TfrxAggregateItem *Items(int Index) const { return FList[std::size_t(Index)].get(); }

private:
    // The calls in a memo shown in Band (DataBand: the default band).
    void FindAggregates(TfrxCustomMemoView *Memo, TfrxBand *DataBand, TfrxBand *ScannedBand);
    // The calls in an expression text; Depth bounds the report variables followed.
    void FindIn(const QString &Expr, TfrxCustomMemoView *Memo, TfrxBand *DataBand, TfrxBand *ScannedBand,
                int Depth);
    // The same through the parser of the report's language; false when the
    // text is no expression of that language.
    bool FindParsed(const QString &Expr, TfrxCustomMemoView *Memo, TfrxBand *DataBand, TfrxBand *ScannedBand,
                    int Depth);
    // A report variable of that name has its value searched (once per memo
    // expression); false when there is no such variable.
    bool SearchVariable(const QString &Name, TfrxCustomMemoView *Memo, TfrxBand *DataBand, TfrxBand *ScannedBand,
                        int Depth);
    void ScanBand(TfrxBand *Band, TfrxBand *DataBand);
    void ScanDataBand(TfrxBand *DataBand, int Depth);
    // Args: the call's arguments as the parser split them (null: split the text).
    void AddItem(const QString &CallText, const QStringList *Args, TfrxCustomMemoView *Memo, TfrxBand *DataBand,
                 TfrxBand *ScannedBand);

    TfrxReport *FReport;
    std::vector<std::unique_ptr<TfrxAggregateItem>> FList;
    // The report variables already searched for the current memo expression.
    QSet<QString> FVisited;
    // Reads expressions for FindParsed (made on first use).
    std::unique_ptr<TfsScript> FParser;
};
