#pragma once

// The two report definitions built into the program: the certificate layout
// (frxReport1), into whose text objects the entered data is written, and the
// template layout (frxReport_shablon) with the labels and empty underlines
// of the blank. Both are report files compiled into the program as
// resources (app/layouts/*.fr3) and read into report objects at start-up.

#include <QString>
#include <QStringList>

#include <memory>

class TfrxReport;

// Resource paths of the two layouts.
extern const QString frxCertificateLayoutPath; // ":/vodcert/layouts/certificate.fr3"
extern const QString frxTemplateLayoutPath;    // ":/vodcert/layouts/template.fr3"

// Registers the report classes the layouts use (reports, pages, text
// objects); calling it again does nothing.
void frxRegisterLayoutClasses();

// A new report object holding the layout stored at `path`. The report is
// named `name` ("frxReport1", "frxReport_shablon"); its FileName stays empty.
// Raises EfrxError when the layout cannot be read or holds errors, since a
// built-in layout that does not load is a fault of the program itself.
std::unique_ptr<TfrxReport> frxLoadLayout(const QString &path, const QString &name);

// The layout file the program prints in place of the built-in layout at
// `builtIn`: "layouts/<file name>" of the program's data folders (beside the
// program, then its installed data folder, frxFindProgramDataFile), so that
// a school can adjust the layout to its blank; `builtIn` when none has it.
QString frxProgramLayoutPath(const QString &builtIn);
// The same search through `folders`.
QString frxProgramLayoutPath(const QString &builtIn, const QStringList &folders);

struct TfrxProgramLayout
{
    std::unique_ptr<TfrxReport> Report;
    QString Path;         // the file it was read from (a resource path for the built-in copy)
    QString RejectedPath; // a layout file passed over for the built-in copy, or empty
    QString Reason;       // why it was passed over
};

// Loads the layout at frxProgramLayoutPath(builtIn). A file there that does
// not load, or lacks one of the text objects `required`, is passed over for
// the built-in copy (RejectedPath and Reason say which and why). Raises
// EfrxError only when the built-in copy itself does not load.
TfrxProgramLayout frxLoadProgramLayout(const QString &builtIn, const QString &name, const QStringList &required = {});
// The same with the layout files looked for in `folders`.
TfrxProgramLayout frxLoadProgramLayout(const QString &builtIn, const QString &name, const QStringList &required,
                                       const QStringList &folders);
