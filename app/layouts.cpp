#include "app/layouts.h"

#include <QFile>

#include "common/frxErrors.h"
#include "report/frxRegistration.h"
#include "report/model/frxReport.h"
#include "report/views/frxMemoView.h"
#include "report/views/frxViews.h"

const QString frxCertificateLayoutPath = QStringLiteral(":/vodcert/layouts/certificate.fr3");
const QString frxTemplateLayoutPath = QStringLiteral(":/vodcert/layouts/template.fr3");

void frxRegisterLayoutClasses()
{
    frxRegisterReportClasses();
    frxRegisterViewClasses();
    frxRegisterMemoClasses();
}

std::unique_ptr<TfrxReport> frxLoadLayout(const QString &path, const QString &name)
{
    // The resources live in a static library: make sure they are registered.
    Q_INIT_RESOURCE(layouts);
    frxRegisterLayoutClasses();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EfrxError(QStringLiteral("Cannot open the built-in layout \"%1\"").arg(path));
    auto report = std::make_unique<TfrxReport>();
    report->SetName(name);
    // Errors come back as an exception instead of a message box.
    const TfrxSilentMode mode = report->EngineOptions()->NewSilentMode;
    report->EngineOptions()->NewSilentMode = simReThrow;
    report->LoadFromStream(&f);
    report->EngineOptions()->NewSilentMode = mode;
    return report;
}
