#pragma once

// Runs the frx command-line tool (built beside the tests) as a separate
// process and collects its exit code and output.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

struct TfrxToolRun
{
    int code;    // the exit code; -1 when the tool crashed or did not finish
    QString out; // standard output (UTF-8)
    QString err; // standard error (UTF-8)
};

inline TfrxToolRun frxRunTool(const QStringList &args,
                              const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(FRX_TOOL_PATH), args);
    const bool finished = p.waitForFinished(120000);
    if (!finished)
        p.kill();
    return {finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
