#pragma once

// The two report definitions built into the program: the certificate layout
// (frxReport1), into whose text objects the entered data is written, and the
// template layout (frxReport_shablon) with the labels and empty underlines
// of the blank. Both are report files compiled into the program as
// resources (app/layouts/*.fr3) and read into report objects at start-up.

#include <QString>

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
