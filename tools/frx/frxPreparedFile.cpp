/*
 * Loads prepared-page files into a new report's page store and filters a report's error list down
 * to lines not yet reported. On success Pages points into the returned Report and is valid only
 * while it lives.
 */
#include "tools/frx/frxPreparedFile.h"

#include "common/frxErrors.h"
#include "report/frxRegistration.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPreviewPages.h"

TfrxPreparedFile frxToolLoadPrepared(const QString &fileName, QStringList &errors)
{
    frxRegisterReportClasses();
    TfrxPreparedFile r;
    auto report = std::make_unique<TfrxReport>();
    report->EngineOptions()->NewSilentMode = simSilent;
    auto *pages = dynamic_cast<TfrxPreviewPages *>(report->PreviewPages());
    if (!pages) {
        errors << QStringLiteral("the store of prepared pages is not available");
        return r;
    }
    try {
        pages->LoadFromFile(fileName, true);
    } catch (const EfrxError &e) {
        errors << e.Message();
        return r;
    }
    errors << report->Errors();
    r.Report = std::move(report);
    r.Pages = pages;
    return r;
}

QStringList frxToolNewErrors(const TfrxReport &report, QStringList &seen)
{
    QStringList fresh;
    // A line equal to one seen in an earlier call is skipped; duplicates new in this call are all
    // kept.
    for (const QString &e : report.Errors())
        if (!seen.contains(e))
            fresh << e;
    seen << fresh;
    return fresh;
}
