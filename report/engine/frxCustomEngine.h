#pragma once

// TfrxCustomEngine: the part of a report engine that expressions read. The
// report's evaluator (frxReportEvaluator.h) finds the engine through the
// report (TfrxReport::Engine) and, when it is a TfrxCustomEngine, reads the
// system variables from it and asks it for aggregate values:
//
//   "Date", "Time"    StartDate, StartTime (TDateTime: days from 1899-12-30)
//   "TotalPages#"     TotalPages() (the page count of the first pass of a
//                     double-pass run; 0 otherwise)
//   "Line", "Line#"   CurLine, CurLineThrough
//   SUM(...) ...      GetAggregateValue (see frxAggregate.h)
//
// An engine sets these as it runs: StartDate/StartTime once at the start,
// TotalPages after the first pass, CurLine/CurLineThrough before each band
// is shown (from the band's LineN/LineThrough), CurVColumn while vertical
// bands are rendered. Without such an engine, "Date" and "Time" are the
// current date and time, the others 0, and aggregates Null.

#include "report/model/frxReportInterfaces.h"

class TfrxBand;

class TfrxCustomEngine : public TfrxReportEngine
{
public:
    // The run's start (date part only / time part only).
    double StartDate = 0;
    double StartTime = 0;
    // This is the pass whose pages remain in the store.
    bool FinalPass = true;
    // Row number of the band being shown within its data band, and through the run.
    int CurLine = 0;
    int CurLineThrough = 0;
    // Current page column (1-based) and vertical-band column (0: none).
    int CurColumn = 1;
    int CurVColumn = 0;
    // A band is evaluated a second time for the same row.
    bool SecondScriptCall = false;

    int TotalPages() const override { return FTotalPages; }
    void SetTotalPages(int Value) { FTotalPages = Value; }

    // The value of an aggregate call met while the current band is
    // evaluated: Name is the function ("SUM", "AVG", "MIN", "MAX", anything
    // else counts), Expression the text of its first argument (empty for
    // COUNT), Band the data band named by the call (null: the default one),
    // Flags its flags. Null when no aggregate answers.
    virtual QVariant GetAggregateValue(const QString &Name, const QString &Expression, TfrxBand *Band,
                                       int Flags) = 0;

private:
    int FTotalPages = 0;
};
