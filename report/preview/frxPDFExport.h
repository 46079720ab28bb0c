#pragma once

// The PDF drawing of prepared pages, shared by the preview's "Save" menu and
// `frx render`: every chosen page becomes one PDF page of its own paper size
// (PaperWidth x PaperHeight as the page holds them, so a landscape page gives
// a wide PDF page), drawn through the store's own DrawPage on a printer-kind
// canvas at 600 dots per inch. Texts stay texts (selectable, searchable) and
// the fonts they use are embedded as subsets.
//
// The pages go through the document's own PDF writer (frxPDFWriter.h); when
// they draw something it does not write (a picture recording, a hatched
// brush ...), the whole document is drawn again through Qt's PDF engine.
//
// The file is written atomically: the PDF is built in a temporary file beside
// the target and renamed over it only when every page was drawn. On any
// failure (a page of an absurd size, an index out of range, a folder that
// cannot be written, a drawing error) the previous file stays untouched and
// no partial file is left behind.

#include <QList>
#include <QString>

class TfrxPreviewPages;

// Pages: the store to draw from. PageIndexes: 0-based page indexes, in the
// order they are written; empty means every page of the store. On failure
// answers false and Why says what went wrong (for a person to act on).
bool frxExportPdf(TfrxPreviewPages *Pages, const QList<int> &PageIndexes, const QString &FileName, QString &Why);
