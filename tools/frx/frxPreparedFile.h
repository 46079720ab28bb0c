#pragma once

// Prepared reports for the frx subcommands: a report object with its store
// of prepared pages, loaded from a file without any window (errors are
// collected, never shown).

#include <QString>
#include <QStringList>

#include <memory>

class TfrxReport;
class TfrxPreviewPages;

struct TfrxPreparedFile
{
    std::unique_ptr<TfrxReport> Report;
    TfrxPreviewPages *Pages = nullptr; // the report's store
};

// Loads a prepared report (.fp3). Null Report (and a line in Errors) when
// the file cannot be opened; otherwise the report, with every error line of
// the load in Errors (malformed content is skipped, not fatal).
TfrxPreparedFile frxToolLoadPrepared(const QString &fileName, QStringList &errors);

// The lines added to the report's error list since `seen` lines were read
// (rebuilding pages may report errors while they are drawn); updates `seen`.
QStringList frxToolNewErrors(const TfrxReport &report, QStringList &seen);
