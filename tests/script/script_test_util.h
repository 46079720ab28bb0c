#pragma once

// Helpers of the script tests: building and running IL written as
// s-expressions (script_sexpr.h), and a small library of test functions.

#include "tests/script/script_sexpr.h"

#include "script/fs_iinterpreter.h"

#include <gtest/gtest.h>

namespace fstest {

// Builds the program into the script; returns ErrorMsg (empty on success).
inline QString Build(TfsScript &s, const QString &text, bool needDeclareVars = true)
{
    auto doc = IL(text);
    s.BuildFromIL(*doc, needDeclareVars);
    return s.ErrorMsg;
}

// Builds and runs; fails the test on a build error.
inline void BuildAndRun(TfsScript &s, const QString &text, bool needDeclareVars = true)
{
    const QString err = Build(s, text, needDeclareVars);
    ASSERT_TRUE(err.isEmpty()) << err.toStdString() << " at " << s.ErrorPos.toStdString();
    s.Execute();
}

// A script with the standard type names a library would register.
inline void AddStandardTypes(TfsScript &s)
{
    s.AddType(QStringLiteral("Integer"), fvtInt);
    s.AddType(QStringLiteral("Int64"), fvtInt64);
    s.AddType(QStringLiteral("Boolean"), fvtBool);
    s.AddType(QStringLiteral("Extended"), fvtFloat);
    s.AddType(QStringLiteral("Double"), fvtFloat);
    s.AddType(QStringLiteral("Char"), fvtChar);
    s.AddType(QStringLiteral("String"), fvtString);
    s.AddType(QStringLiteral("Variant"), fvtVariant);
    s.AddType(QStringLiteral("Array"), fvtArray);
    s.AddType(QStringLiteral("Constructor"), fvtConstructor);
    s.AddConst(QStringLiteral("True"), QStringLiteral("Boolean"), Variant(true));
    s.AddConst(QStringLiteral("False"), QStringLiteral("Boolean"), Variant(false));
    s.AddConst(QStringLiteral("nil"), QStringLiteral("Variant"), Variant(0));
    s.AddConst(QStringLiteral("Null"), QStringLiteral("Variant"), Variant::Null());
    s.AddVariable(QStringLiteral("ExceptionClassName"), QStringLiteral("String"), Variant(QString()));
    s.AddVariable(QStringLiteral("ExceptionMessage"), QStringLiteral("String"), Variant(QString()));
}

// Test functions: IntToStr, RaiseException and Log (appends its argument's text to a list).
struct TestLibrary
{
    QStringList Log;
    void AddTo(TfsScript &s)
    {
        AddStandardTypes(s);
        s.AddMethod(QStringLiteral("function IntToStr(i: Integer): String"),
                    TfsCallMethodNewEvent([](TfsInstance, const TfsHostClass *, const QString &, TfsMethodHelper *m) {
                        return Variant(QString::number(m->GetVParam(0).ToInt64()));
                    }));
        s.AddMethod(QStringLiteral("procedure RaiseException(Param: String)"),
                    TfsCallMethodNewEvent([](TfsInstance, const TfsHostClass *, const QString &, TfsMethodHelper *m) -> Variant {
                        fsRaise(m->GetVParam(0).ToString());
                    }));
        s.AddMethod(QStringLiteral("procedure Log(v: Variant)"),
                    TfsCallMethodNewEvent([this](TfsInstance, const TfsHostClass *, const QString &, TfsMethodHelper *m) {
                        Log << m->GetVParam(0).ToString();
                        return Variant();
                    }));
    }
};

} // namespace fstest
