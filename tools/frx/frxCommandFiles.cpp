// Report files for the subcommands: loaded through the report object.
#include <QFileInfo>
#include <QTextStream>

#include "common/frxErrors.h"
#include "report/frxRegistration.h"
#include "report/model/frxReport.h"
#include "tools/frx/frxCommands.h"

// hadErrors starts true, so every early return (missing file, folder, load that throws) reports
// failure; only a load that completes sets it from the report's error list.
std::unique_ptr<TfrxComponent> frxCommandLoadDefinition(const QString &fileName, QTextStream &err, bool &hadErrors)
{
    hadErrors = true;
    frxRegisterReportClasses();
    const QFileInfo fi(fileName);
    const QString prefix = frxMessagePrefix(fileName);
    if (!fi.exists()) {
        err << prefix << "no such file\n";
        return nullptr;
    }
    if (!fi.isFile()) {
        err << prefix << (fi.isDir() ? "is a folder, not a report file\n" : "is not a regular file\n");
        return nullptr;
    }
    auto report = std::make_unique<TfrxReport>();
    // Errors are collected and printed here, never shown in a window.
    report->EngineOptions()->NewSilentMode = simSilent;
    try {
        report->LoadFromFile(fileName, true);
    } catch (const EfrxError &e) {
        err << prefix << e.Message() << "\n";
        return nullptr;
    }
    for (const QString &line : report->Errors())
        err << prefix << QString(line).replace(QStringLiteral("\r\n"), QStringLiteral("; ")) << "\n";
    hadErrors = !report->Errors().isEmpty();
    return report;
}

std::unique_ptr<TfrxReport> frxCommandLoadReport(const QString &fileName, QTextStream &err)
{
    bool hadErrors = true;
    std::unique_ptr<TfrxComponent> c = frxCommandLoadDefinition(fileName, err, hadErrors);
    // A load that reported errors has already printed them, but still yields null here.
    if (!c || hadErrors)
        return nullptr;
    // frxCommandLoadDefinition only returns the TfrxReport it created, so the static_cast restores
    // its real type.
    return std::unique_ptr<TfrxReport>(static_cast<TfrxReport *>(c.release()));
}
