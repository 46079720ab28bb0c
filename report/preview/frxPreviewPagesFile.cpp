// The prepared report file ("fp3"): the store's document written and read,
// with the report's compressor hook around it.

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>

#include "common/frxErrors.h"
#include "common/frxRes.h"
#include "common/frxXML.h"
#include "report/model/frxComponent.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/model/frxXMLSerializer.h"
#include "report/preview/frxPreviewPages.h"
#include "report/preview/frxPreviewPagesImpl.h"

using namespace frxPreviewPagesImpl;

namespace {

// Booleans are written as "1" or "0" in the report element's attribute text.
QString boolText(bool v)
{
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

// The report properties a prepared report file carries; nothing else of the
// report is taken from the file.
const QStringList &reportAttributes()
{
    // ReadDocument copies only these four attributes from the file into the report; any others in
    // the element are ignored.
    static const QStringList names = {QStringLiteral("DotMatrixReport"), QStringLiteral("PreviewOptions.OutlineVisible"),
                                      QStringLiteral("PreviewOptions.OutlineWidth"), QStringLiteral("ReportOptions.Name")};
    return names;
}

} // namespace

// ---- Writing -----------------------------------------------------------------------------------------

void TfrxPreviewPages::WriteDocument()
{
    // Each section is rebuilt in the document just before it is saved.
    FPagesItem = Section(kPreviewPages);
    // A page still out of memory is copied from where it is kept; one that
    // cannot be read back any more is written empty (with an error line)
    // rather than failing the whole file.
    for (int i = 0; i < FPagesItem->Count(); ++i) {
        TfrxXMLItem *item = FPagesItem->Items(i);
        // PageItem reads an out-of-memory page back so that its XML is in the document. An
        // unloadable page is unloaded again once it has been put in the document.
        if (item->Loaded())
            continue;
        PageItem(i);
        if (item->Unloadable())
            FXMLDoc->UnloadItem(item); // unchanged: only dropped from memory again
    }

    TfrxXMLItem *report = Section(kReport);
    report->Clear();
    if (FReport) {
        // One element, named after the report class, carries the four attributes. Only the name is
        // escaped; the flags are 1/0 and the width is a plain number.
        TfrxXMLItem *r = report->Add(FReport->ClassName());
        r->SetText(QStringLiteral(" DotMatrixReport=\"%1\" PreviewOptions.OutlineVisible=\"%2\" "
                                  "PreviewOptions.OutlineWidth=\"%3\" ReportOptions.Name=\"%4\"")
                       .arg(boolText(FReport->DotMatrixReport()),
                            boolText(FReport->PreviewOptions()->OutlineVisible))
                       .arg(FReport->PreviewOptions()->OutlineWidth)
                       .arg(frxStrToXML(FReport->ReportOptions()->Name)));
    }

    TfrxXMLItem *sources = Section(kSourcePages);
    sources->Clear();
    // Each source page is serialized with nested properties into a new child item, in FSourcePages
    // order; ReadSourcePages relies on this order for the page numbers in the dictionary.
    for (const auto &page : FSourcePages) {
        TfrxXMLSerializer s;
        s.HandleNestedProperties = true;
        s.SetOwner(page.get());
        s.WriteRootComponent(page.get(), true, sources->Add());
    }

    TfrxXMLItem *dictionary = Section(kDictionary);
    dictionary->Clear();
    // Sorted names give a stable element order. Each element is named by its alias and holds
    // name="PageN.Object".
    for (const QString &alias : FDictionary.SortedNames()) {
        // Names are identifiers and page numbers: nothing to escape.
        dictionary->Add(alias)->SetText(QStringLiteral(" name=\"") + FDictionary.GetSourceName(alias) + u'"');
    }

    FPictureCache.SaveToXML(Section(kPictureCache));
}

void TfrxPreviewPages::SaveToStream(QIODevice *Stream)
{
    WriteDocument();
    // Compression is used only when the report asks for it and a compressor class is registered.
    // IsFR3File false marks the data as a prepared report.
    std::unique_ptr<TfrxCustomCompressor> compressor;
    if (FReport && FReport->ReportOptions()->Compressed && frxCompressorClass()) {
        compressor = frxCompressorClass()();
        if (compressor)
            compressor->IsFR3File = false;
    }
    // The copies made for the file are dropped again afterwards: the source
    // pages and pictures are kept as objects and bytes, not twice.
    auto dropCopies = [this] {
        Section(kSourcePages)->Clear();
        Section(kPictureCache)->Clear();
    };
    try {
        // The document is written into the compressor's own stream, which is then compressed into
        // Stream.
        if (compressor) {
            FXMLDoc->SaveToStream(compressor->Stream());
            compressor->Compress(Stream);
        } else {
            FXMLDoc->SaveToStream(Stream);
        }
    } catch (...) {
        // The copies are dropped on failure too, before the exception goes on to the caller.
        dropCopies();
        throw;
    }
    dropCopies();
}

void TfrxPreviewPages::SaveToFile(const QString &FileName)
{
    // Written beside the old file and put in its place only when complete:
    // a failed save leaves the old file as it was.
    QSaveFile file(FileName);
    // On failure, the message carries the native path and the device's error text.
    if (!file.open(QIODevice::WriteOnly))
        throw EfrxError(QStringLiteral("Cannot create file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(FileName), file.errorString()));
    try {
        SaveToStream(&file);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    // commit replaces the old file only now; if it fails, the old file stays and an error is
    // thrown.
    if (!file.commit())
        throw EfrxError(QStringLiteral("Cannot write file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(FileName), file.errorString()));
}

// ---- Reading -------------------------------------------------------------------------------------------

void TfrxPreviewPages::LoadFromStream(QIODevice *Stream, bool AllowPartialLoading)
{
    LoadInternal(Stream, AllowPartialLoading, nullptr);
}

bool TfrxPreviewPages::LoadFromFile(const QString &FileName, bool ExceptionIfNotFound)
{
    // A missing file returns false only when ExceptionIfNotFound is false. Otherwise the failed
    // open throws.
    const bool exists = QFileInfo(FileName).isFile();
    if (!exists && !ExceptionIfNotFound)
        return false;
    // Ownership of the file passes to LoadInternal so the store can read unloaded pages from it
    // later; the raw pointer is taken before the move.
    auto file = std::make_unique<QFile>(FileName);
    if (!file->open(QIODevice::ReadOnly))
        throw EfrxError(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(FileName), file->errorString()));
    // Read with partial loading: the pages marked unloadable stay in the file
    // (which the store keeps open) until they are shown, and keep their mark
    // when the report is saved again.
    QIODevice *stream = file.get();
    LoadInternal(stream, true, std::move(file));
    return true;
}

void TfrxPreviewPages::LoadInternal(QIODevice *Stream, bool AllowPartialLoading, std::unique_ptr<QIODevice> Keep)
{
    // Clear runs before the file is kept, so the new handle survives it. The report's earlier
    // errors are cleared as well.
    Clear();
    FLoadedFile = std::move(Keep);
    if (FReport)
        FReport->ClearErrors();
    if (!Stream)
        return;

    QIODevice *source = Stream;
    std::unique_ptr<TfrxCustomCompressor> compressor;
    // Whenever a compressor class exists, decompression is tried and partial loading is turned
    // off. When Decompress returns false, the stream goes back to where it was and is read as
    // plain data. A throwing Decompress clears the store and reports a decompression error.
    if (frxCompressorClass()) {
        compressor = frxCompressorClass()();
        if (compressor) {
            compressor->IsFR3File = false;
            AllowPartialLoading = false;
            const qint64 pos = source->pos();
            try {
                if (compressor->Decompress(source)) {
                    source = compressor->Stream();
                    source->seek(0);
                } else {
                    source->seek(pos);
                }
            } catch (const std::exception &) {
                Clear();
                AddError(frxResources().Get(QStringLiteral("clDecompressError")));
                if (FReport)
                    FReport->ReportErrors();
                return;
            }
        }
    }
    try {
        FXMLDoc->LoadFromStream(source, AllowPartialLoading);
        // Without partial loading, the whole document is in memory, so the file handle is
        // released.
        if (!AllowPartialLoading)
            FLoadedFile.reset(); // nothing is read from it later
        // The root element must be named preparedreport, in any case. Only EfrxError is caught
        // here; the store is then cleared and the error reported.
        if (FXMLDoc->Root()->Name().compare(QLatin1String("preparedreport"), Qt::CaseInsensitive) != 0)
            throw TfrxInvalidXMLException(QStringLiteral("This is not a prepared report (its root element is \"%1\")")
                                              .arg(FXMLDoc->Root()->Name()));
    } catch (const EfrxError &e) {
        Clear();
        AddError(e.Message());
        if (FReport)
            FReport->ReportErrors();
        return;
    }

    // Errors from ReadDocument do not stop reading; they are added and reported together at the
    // end.
    QStringList errors;
    ReadDocument(errors);
    for (const QString &e : errors)
        AddError(e);
    if (FReport && !errors.isEmpty())
        FReport->ReportErrors();
}

void TfrxPreviewPages::ReadDocument(QStringList &Errors)
{
    FPagesItem = Section(kPreviewPages);

    // Only the listed attributes that exist are rebuilt into escaped attribute text and applied
    // through the serializer. A failing attribute adds an error and the others are still applied.
    if (const TfrxXMLItem *report = FindSection(kReport); report && report->Count() > 0 && FReport) {
        const TfrxXMLItem *r = report->Items(0);
        QString text;
        for (const QString &name : reportAttributes()) {
            try {
                if (r->PropExists(name))
                    text += QStringLiteral(" %1=\"%2\"").arg(name, frxStrToXML(r->Prop(name)));
            } catch (const EfrxError &e) {
                Errors.append(e.Message());
            }
        }
        TfrxXMLSerializer s;
        s.SetOwner(FReport);
        s.XMLToObj(text, FReport);
        Errors.append(s.Errors());
    }

    ReadSourcePages(Errors);
    ReadDictionary(Errors);

    // The picture cache is loaded into memory and the section is cleared so the pictures are not
    // held twice.
    if (TfrxXMLItem *pictures = FindSection(kPictureCache)) {
        try {
            FPictureCache.LoadFromXML(pictures, &Errors);
        } catch (const EfrxError &e) {
            Errors.append(e.Message());
        }
        pictures->Clear(); // kept as bytes, not twice
    }
    // The anchor index is rebuilt after the pages section is set, and the outline's current item
    // is reset.
    RebuildAnchorIndex();
    FOutline->SetCurItem(nullptr);
}

void TfrxPreviewPages::ReadSourcePages(QStringList &Errors)
{
    TfrxXMLItem *sources = FindSection(kSourcePages);
    if (!sources)
        return;
    for (int i = 0; i < sources->Count(); ++i) {
        TfrxXMLItem *item = sources->Items(i);
        std::unique_ptr<TfrxReportPage> page;
        // An element named TfrxDMPPage, in any case, gives a DMP page; any other name gives a
        // report page.
        if (item->Name().compare(QLatin1String("TfrxDMPPage"), Qt::CaseInsensitive) == 0)
            page = std::make_unique<TfrxDMPPage>(nullptr);
        else
            page = std::make_unique<TfrxReportPage>(nullptr);
        TfrxXMLSerializer s;
        s.HandleNestedProperties = true;
        s.OldFormat = FXMLDoc->OldVersion();
        s.SetOwner(page.get());
        try {
            s.ReadRootComponent(page.get(), item);
        } catch (const EfrxError &e) {
            s.AddError(e.Message());
        }
        // Errors are prefixed with the page index. The page is kept even if reading failed, so the
        // indexes still match the page numbers in the dictionary.
        for (const QString &e : s.Errors())
            Errors.append(QStringLiteral("Source page %1: %2").arg(i).arg(e));
        FSourcePages.push_back(std::move(page));
    }
    sources->Clear();
}

void TfrxPreviewPages::ReadDictionary(QStringList &Errors)
{
    const TfrxXMLItem *dictionary = FindSection(kDictionary);
    if (!dictionary)
        return;
    // The objects of each source page by name (case of Latin letters
    // ignored; the first in tree order wins, as a lookup by name finds it).
    std::vector<QHash<QString, TfrxComponent *>> byName(FSourcePages.size());
    // Names are folded once per source page, and the first object with each folded name is kept.
    for (size_t p = 0; p < FSourcePages.size(); ++p)
        for (TfrxComponent *c : FSourcePages[p]->AllObjects())
            if (!c->Name().isEmpty() && !byName[p].contains(frxFoldName(c->Name())))
                byName[p].insert(frxFoldName(c->Name()), c);
    for (int i = 0; i < dictionary->Count(); ++i) {
        const TfrxXMLItem *item = dictionary->Items(i);
        auto bad = [&](const QString &why) {
            Errors.append(QStringLiteral("Dictionary entry \"%1\" is skipped: %2").arg(item->Name(), why));
        };
        // The attribute is written as name="PageN.Object", without escaping.
        const QString text = item->Text().trimmed();
        // The text must be name="…". For example, name="Page2.Memo1" gives sourceName
        // "Page2.Memo1", dot 5, number 2 and object "Memo1". The bare name="" passes this check
        // and then fails the page test.
        if (text.size() < 7 || !text.startsWith(QLatin1String("name=\"")) || !text.endsWith(u'"')) {
            bad(QStringLiteral("it holds no source name"));
            continue;
        }
        const QString sourceName = text.mid(6, text.size() - 7);
        const qsizetype dot = sourceName.indexOf(u'.');
        bool ok = false;
        // dot > 4 needs at least one character between "Page" and the dot, so "Page.X" gives -1
        // and is skipped.
        const int number = dot > 4 && sourceName.startsWith(QLatin1String("Page"), Qt::CaseInsensitive)
                               ? QStringView(sourceName).mid(4, dot - 4).toInt(&ok)
                               : -1;
        if (!ok || number < 0 || number >= SourcePageCount()) {
            bad(QStringLiteral("\"%1\" names no source page").arg(sourceName));
            continue;
        }
        // The object name is cut to 255 characters before the lookup.
        const QString objectName = sourceName.mid(dot + 1).left(255);
        const auto found = byName[size_t(number)].constFind(frxFoldName(objectName));
        if (found == byName[size_t(number)].constEnd()) {
            bad(QStringLiteral("source page %1 has no object \"%2\"").arg(number).arg(objectName));
            continue;
        }
        // The alias is added with the full source name and the object found on that source page.
        FDictionary.Add(item->Name(), sourceName, found.value());
    }
}
