/*
 * Finds and reads the report layouts. A layout file placed in one of the program's data folders
 * takes the place of the copy compiled in as a resource. A replacement file that fails to load, or
 * lacks a required text object, is recorded and dropped, and the built-in copy is loaded instead.
 * Report class registration and resource initialisation happen on every load, so callers need no
 * setup step first.
 */
#include "app/layouts.h"

#include <QFile>
#include <QFileInfo>

#include "common/frxErrors.h"
#include "common/frxUtils.h"
#include "report/frxRegistration.h"
#include "report/model/frxReport.h"
#include "report/views/frxMemoView.h"
#include "report/views/frxViews.h"

const QString frxCertificateLayoutPath = QStringLiteral(":/vodcert/layouts/certificate.fr3");
const QString frxTemplateLayoutPath = QStringLiteral(":/vodcert/layouts/template.fr3");

void frxRegisterLayoutClasses()
{
    // Registers the report, view and memo classes, which the layout file names when its objects
    // are read back.
    frxRegisterReportClasses();
    frxRegisterViewClasses();
    frxRegisterMemoClasses();
}

std::unique_ptr<TfrxReport> frxLoadLayout(const QString &path, const QString &name)
{
    // The resources live in a static library: make sure they are registered.
    Q_INIT_RESOURCE(layouts);
    frxRegisterLayoutClasses();
    // The path may be a resource path or a file on disk; QFile opens either one.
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

QString frxProgramLayoutPath(const QString &builtIn)
{
    // Searches the folders that frxProgramDataFolders gives.
    return frxProgramLayoutPath(builtIn, frxProgramDataFolders());
}

QString frxProgramLayoutPath(const QString &builtIn, const QStringList &folders)
{
    // Only the file name of the built-in path is kept: ":/vodcert/layouts/certificate.fr3" is
    // looked up as "layouts/certificate.fr3" in each folder.
    const QString found =
        frxFindProgramDataFile(QStringLiteral("layouts/") + QFileInfo(builtIn).fileName(), folders);
    return found.isEmpty() ? builtIn : found;
}

TfrxProgramLayout frxLoadProgramLayout(const QString &builtIn, const QString &name, const QStringList &required)
{
    return frxLoadProgramLayout(builtIn, name, required, frxProgramDataFolders());
}

TfrxProgramLayout frxLoadProgramLayout(const QString &builtIn, const QString &name, const QStringList &required,
                                       const QStringList &folders)
{
    TfrxProgramLayout result;
    result.Path = frxProgramLayoutPath(builtIn, folders);
    // When no replacement file exists, the path equals builtIn and the try block is skipped.
    if (result.Path != builtIn) {
        try {
            result.Report = frxLoadLayout(result.Path, name);
            QStringList missing;
            // A required name counts as present only when the object is a text object; an object
            // of another class with that name is treated as missing.
            for (const QString &object : required)
                if (!frx_cast<TfrxMemoView>(result.Report->FindObject(object)))
                    missing << object;
            if (!missing.isEmpty())
                throw EfrxError(QStringLiteral("it has no text object %1").arg(missing.join(QStringLiteral(", "))));
        } catch (const EfrxError &e) {
            // A load error and a missing-object error both end here and are treated alike: the
            // file is noted with its reason and the partly checked report is discarded.
            result.RejectedPath = result.Path;
            result.Reason = e.Message();
            result.Report.reset();
            result.Path = builtIn;
        }
    }
    // A failure of the built-in load is not caught here and reaches the caller.
    if (!result.Report)
        result.Report = frxLoadLayout(builtIn, name);
    return result;
}
