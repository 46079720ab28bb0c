#pragma once

// Parts of the prepared-pages store shared by its source files (not for
// users of the store).

#include <QString>

#include <memory>

#include "report/model/frxFrames.h" // frxRound: nearest integer, halves to even
#include "report/model/frxPages.h"
#include "report/preview/frxParsedProps.h"
#include "report/preview/frxPreviewPages.h"

struct TfrxPreviewPages::TCachedPage
{
    int Index = 0;
    std::unique_ptr<TfrxReportPage> Page;
};

// What rebuilding needs of a source object (or a source page): its class,
// its stored property text, and that text parsed once.
struct TfrxPreviewPages::TSourceInfo
{
    const TfrxClassInfo *Class = nullptr;
    QString Text;
    std::unique_ptr<TfrxParsedProps> Parsed; // made on first use
};

namespace frxPreviewPagesImpl {

// Section names of the document.
inline const QString kReport = QStringLiteral("report");
inline const QString kSourcePages = QStringLiteral("sourcepages");
inline const QString kDictionary = QStringLiteral("dictionary");
inline const QString kPictureCache = QStringLiteral("picturecache");
inline const QString kPreviewPages = QStringLiteral("previewpages");
inline const QString kOutline = QStringLiteral("outline");
inline const QString kAnchors = QStringLiteral("anchors");
inline const QString kLogicalPageNumbers = QStringLiteral("logicalpagenumbers");
inline const QString kCutted = QStringLiteral("cutted");

// An element written as a whole page rather than as differences.
bool IsWholePageName(const QString &Name);
// The source number of an element named "page" + N; false for any other name.
bool SourceNumberOf(const QString &Name, int &Number);
// A page number or position moved by an amount. The numbers come from files,
// so the sum is held within int instead of overflowing.
int ShiftedNumber(int Value, qint64 By);

} // namespace frxPreviewPagesImpl
