#pragma once

// Helpers of the tests that compile source text: a script with the standard
// library and pinned English format settings, whose ShowMessage calls are
// recorded.

#include "common/frxFormat.h"
#include "script/fs_iinterpreter.h"
#include "script/fs_isysrtti.h"
#include "tests/support/frxTestPrompts.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace fstest {

class SourceScript
{
public:
    SourceScript()
    {
        fsRegisterScriptLibrary();
        frxSetFormatSettings(TFormatSettings::English());
        S.AddRTTI();
    }
    ~SourceScript() { frxSetFormatSettings(TFormatSettings::English()); }

    // Compiles; "line:col: message" on failure, empty on success.
    QString Compile(const QString &language, const QString &text)
    {
        S.Clear();
        if (Setup)
            Setup(S);
        S.SyntaxType = language;
        S.Lines = text.split(u'\n');
        for (QString &l : S.Lines)
            if (l.endsWith(u'\r'))
                l.chop(1);
        if (S.Compile())
            return QString();
        return (S.ErrorUnit.isEmpty() ? QString() : S.ErrorUnit + u':') + S.ErrorPos + QStringLiteral(": ") +
               S.ErrorMsg;
    }

    // Compiles and runs: the messages shown, one per line, or the compile
    // error, or "raised: " + the message of a run-time error.
    QString Run(const QString &language, const QString &text)
    {
        const QString err = Compile(language, text);
        if (!err.isEmpty())
            return err;
        const qsizetype before = Prompts.Calls.size();
        try {
            S.Execute();
        } catch (const EfrxError &e) {
            return Shown(before) + QStringLiteral("raised: ") + e.Message();
        }
        return Shown(before);
    }

    QString Shown(qsizetype from) const
    {
        QString out;
        for (qsizetype i = from; i < qsizetype(Prompts.Calls.size()); ++i)
            if (Prompts.Calls[std::size_t(i)].Kind == TfrxTestPrompts::TKind::Message)
                out += Prompts.Calls[std::size_t(i)].Text + u'\n';
        return out;
    }

    TfrxTestPrompts Prompts;
    TfsScript S;
    // Adds host items after each Clear.
    std::function<void(TfsScript &)> Setup;
};

} // namespace fstest
