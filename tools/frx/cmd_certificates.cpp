// frx certificates ROSTER.csv (OUT.pdf | --printer NAME | --to-file OUT.prn):
// one certificate per row of a roster, filled into the program's own
// certificate layout exactly as the window fills it, all in one PDF or one
// print job.
//
// The roster is a CSV file whose header names the columns like the keys of
// a certificate data file: edit_1 ... edit_6 and date1 (any letter case, any
// order; other columns are ignored). A row whose text is empty, whose date
// is not a date, or whose certificate does not prepare cleanly is reported
// with its line number and left out whole; the other rows are printed.
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextStream>

#include "app/certificate.h"
#include "app/layouts.h"
#include "app/vodfile.h"
#include "common/frxCSV.h"
#include "platform/frxCanvasQt.h"
#include "report/model/frxPages.h"
#include "report/model/frxReport.h"
#include "report/preview/frxPreviewPages.h"
#include "report/print/frxPrinter.h"
#include "tools/frx/frxCommands.h"

namespace {

// This usage line is registered with the command and printed by frxPrintUsageError.
const char *const kUsage =
    "certificates ROSTER.csv (OUT.pdf | --printer NAME | --to-file OUT.prn) [--copies N] [--collate]";

// PDF pages are drawn at 600 dpi, so one report pixel at 96 dpi becomes 600 / 96 = 6.25 device
// pixels.
constexpr int kPdfDpi = 600;
// The limit is checked against the file size before the whole roster is read into memory.
constexpr qint64 kMaxRosterSize = 64 * 1024 * 1024;

// A date of the roster: ISO (2015-05-05), or the short date of the user's or
// the Russian regional settings (05.05.2015).
QDate rosterDate(const QString &text)
{
    // The first format that parses wins, so an ISO date never depends on the locale. The Russian
    // short date is tried last, so a user's locale with a different day and month order is not
    // overruled.
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid())
        d = vodStrToDate(t, QLocale());
    if (!d.isValid())
        d = vodStrToDate(t, QLocale(QLocale::Russian, QLocale::Russia));
    return d;
}

// Writing goes through a QSaveFile, so an existing OUT.pdf is replaced only after commit succeeds.
// Every failure path cancels or fails before commit and leaves the old file as it was.
bool writePdf(TfrxPreviewPages *pages, const QString &out, QString &why)
{
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly)) {
        why = file.errorString();
        return false;
    }
    QPdfWriter writer(&file);
    writer.setResolution(kPdfDpi);
    writer.setCreator(QStringLiteral("frx"));
    QPainter painter;
    for (int i = 0; i < pages->GetCount(); ++i) {
        const TfrxReportPage *page = pages->GetPage(i);
        // A missing page object falls back to 210 by 148 mm. The width and height are passed with
        // Portrait, so the page keeps whichever side the layout makes longer.
        const QSizeF mm = page ? QSizeF(page->PaperWidth(), page->PaperHeight()) : QSizeF(210, 148);
        // The layout must be set before begin() or newPage(), because each page takes the layout
        // that is current when it starts.
        writer.setPageLayout(QPageLayout(QPageSize(mm, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
        if (i == 0 ? !painter.begin(&writer) : !writer.newPage()) {
            why = QStringLiteral("the PDF document cannot be started");
            file.cancelWriting();
            return false;
        }
        TfrxPainterCanvas canvas(&painter, kPdfDpi, kPdfDpi, TfrxCanvasKind::Printer);
        // Each page is drawn from its top-left corner with no offset, scaled from 96 dpi report
        // pixels to the writer's 600 dpi.
        pages->DrawPage(i, &canvas, kPdfDpi / 96.0, kPdfDpi / 96.0, 0, 0);
    }
    // The painter must end before commit, so the PDF is complete when the temporary file replaces
    // the target.
    painter.end();
    if (!file.commit()) {
        why = file.errorString();
        return false;
    }
    return true;
}

int runCertificates(const QStringList &args)
{
    QTextStream err(stderr), out(stdout);
    QString roster, pdf, printerName, toFile;
    int copies = 1;
    bool collate = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &o = args[i];
        // value takes the next argument and advances i past it. It returns false when the option
        // is the last argument.
        auto value = [&](QString &v) {
            if (i + 1 >= args.size())
                return false;
            v = args[++i];
            return true;
        };
        QString v;
        if (o == u"--printer") {
            if (!value(printerName))
                return frxPrintUsageError(), frxExitUsage;
        } else if (o == u"--to-file") {
            if (!value(toFile))
                return frxPrintUsageError(), frxExitUsage;
        } else if (o == u"--copies") {
            bool ok = false;
            // A missing value leaves ok false and copies 0, so "--copies" at the end is reported
            // with an empty value. Accepted counts run from 1 to 1000.
            copies = value(v) ? v.toInt(&ok) : 0;
            if (!ok || copies < 1 || copies > 1000) {
                err << frxMessagePrefix() << "bad value for --copies: " << v << "\n";
                return frxExitUsage;
            }
        } else if (o == u"--collate") {
            collate = true;
        } else if (o.startsWith(u"--")) {
            err << frxMessagePrefix() << "unknown option " << o << "\n";
            frxPrintUsageError();
            return frxExitUsage;
        } else if (roster.isEmpty()) {
            roster = o;
        } else if (pdf.isEmpty()) {
            pdf = o;
        } else {
            frxPrintUsageError();
            return frxExitUsage;
        }
    }
    // Exactly one output is allowed. --printer and --to-file together count as one, because the
    // job goes to a file through the chosen printer. A PDF together with either is refused.
    const int outputs = int(!pdf.isEmpty()) + int(!printerName.isEmpty() || !toFile.isEmpty());
    // The suffix test ignores case, so "out.PDF" is accepted and "out.png" is refused.
    if (roster.isEmpty() || outputs != 1 || (!pdf.isEmpty() && QFileInfo(pdf).suffix().toLower() != u"pdf")) {
        frxPrintUsageError();
        return frxExitUsage;
    }

    QFile file(roster);
    if (!file.open(QIODevice::ReadOnly)) {
        err << frxMessagePrefix(roster) << file.errorString() << "\n";
        return frxExitFailed;
    }
    if (file.size() > kMaxRosterSize) {
        err << frxMessagePrefix(roster) << "the roster is larger than " << kMaxRosterSize / (1024 * 1024) << " MB\n";
        return frxExitFailed;
    }
    const QByteArray data = file.readAll();
    TfrxCSVReader reader(data);
    QStringList header;
    // The first CSV record is the header. A roster with no records at all fails here.
    if (!reader.ReadRecord(header)) {
        err << frxMessagePrefix(roster) << "the roster has no header row\n";
        return frxExitFailed;
    }
    // Column of each key: edit_1 ... edit_6, date1.
    QList<int> columns;
    QStringList keys;
    // keys lists the six text keys followed by the date key, so columns[k] is the header column of
    // keys[k] and columns[6] is the date.
    for (const QString &k : vodEditKeys)
        keys << k;
    keys << vodDateKey;
    for (const QString &k : keys) {
        int c = -1;
        // No break: if a key appears twice in the header, the last column wins. Names are compared
        // trimmed and without regard to case.
        for (int i = 0; i < header.size(); ++i)
            if (header[i].trimmed().compare(k, Qt::CaseInsensitive) == 0)
                c = i;
        // A missing key is fatal before any row is read, and the message lists every key the
        // header needs.
        if (c < 0) {
            err << frxMessagePrefix(roster) << "the header has no column " << k << " (it needs "
                << keys.join(QStringLiteral(", ")) << ")\n";
            return frxExitFailed;
        }
        columns << c;
    }

    // Every row is prepared on its own copy of the layout and joins the
    // others only when it prepared cleanly.
    // The layout the program prints (an adjusted one installed beside it,
    // else the built-in one), read once; every row reads the same file.
    std::unique_ptr<TfrxReport> all;
    QString layoutPath;
    try {
        QStringList fields;
        // The names of the certificate's text objects are passed to the loader, which checks them
        // against the layout it finds.
        for (const auto &text : certTexts(TCertificateData()))
            fields << text.first;
        TfrxProgramLayout layout = frxLoadProgramLayout(frxCertificateLayoutPath, QStringLiteral("frxReport1"), fields);
        // A rejected layout file is only a warning; the run continues with the built-in layout.
        if (!layout.RejectedPath.isEmpty())
            err << frxMessagePrefix(layout.RejectedPath) << layout.Reason << "; the built-in layout is used\n";
        // all holds the combined output: its store of prepared pages receives each good row.
        // layoutPath lets every row reload the same layout.
        all = std::move(layout.Report);
        layoutPath = layout.Path;
    } catch (const EfrxError &e) {
        err << frxMessagePrefix() << e.Message() << "\n";
        return frxExitFailed;
    }
    all->EngineOptions()->NewSilentMode = simSilent;
    // Rows are added to this store, so it must be the concrete preview-page type that AddFrom and
    // Print come from.
    auto *store = dynamic_cast<TfrxPreviewPages *>(all->PreviewPages());
    if (!store) {
        err << frxMessagePrefix() << "the report engine has no store of prepared pages\n";
        return frxExitFailed;
    }

    struct TRow
    {
        int Line;
        QStringList Fields;
    };
    QList<TRow> rows;
    QStringList fields;
    // Every record is read before any is prepared, so the progress line can give the total, as in
    // "certificate 3 of 40".
    while (reader.ReadRecord(fields))
        rows.append({reader.RecordLine(), fields});
    int bad = 0;
    for (const TfrxCSVProblem &p : reader.Problems()) {
        err << frxMessagePrefix(roster) << "line " << p.Line << ": " << p.Text << " (row skipped)\n";
        ++bad;
    }
    // The reader may count more problems than it keeps as messages. The extra ones still count as
    // bad rows, so the exit code reflects them.
    bad += reader.ProblemCount() - int(reader.Problems().size());

    int done = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const TRow &row = rows[r];
        err << frxMessagePrefix() << "certificate " << (r + 1) << " of " << rows.size() << " (line " << row.Line
            << ")\n";
        // The flush makes each progress line appear before its row is prepared, not when the run
        // ends.
        err.flush();
        auto reject = [&](const QString &why) {
            err << frxMessagePrefix(roster) << "line " << row.Line << ": " << why << " (row skipped)\n";
            ++bad;
        };
        TCertificateData cert;
        QString why;
        // Checking stops at the first problem in a row.
        for (int k = 0; k < 6 && why.isEmpty(); ++k) {
            const QString text = row.Fields.value(columns[k]);
            // value() returns an empty string past the end of the row, so the size check tells a
            // short row ("the row has no edit_3") from an empty cell ("edit_3 is empty").
            if (columns[k] >= row.Fields.size())
                why = QStringLiteral("the row has no %1").arg(keys[k]);
            else if (text.isEmpty())
                why = QStringLiteral("%1 is empty").arg(keys[k]);
            cert.Texts[size_t(k)] = text;
        }
        if (why.isEmpty()) {
            const QString dateText = row.Fields.value(columns[6]);
            cert.Date = rosterDate(dateText);
            if (!cert.Date.isValid())
                why = QStringLiteral("%1 \"%2\" is not a date").arg(vodDateKey, dateText);
        }
        if (!why.isEmpty()) {
            reject(why);
            continue;
        }
        std::unique_ptr<TfrxReport> one;
        try {
            // Each row gets a freshly loaded layout, so texts filled for one row never carry into
            // the next, and a row that fails leaves nothing in the combined store.
            one = frxLoadLayout(layoutPath, QStringLiteral("frxReport1"));
            one->EngineOptions()->NewSilentMode = simSilent;
            certFill(one.get(), cert);
            // A report that prepares but records errors is rejected too; all its errors are joined
            // into the one message.
            if (!one->PrepareReport() || !one->Errors().isEmpty()) {
                reject(one->Errors().isEmpty() ? QStringLiteral("the certificate could not be prepared")
                                               : one->Errors().join(QStringLiteral("; ")));
                continue;
            }
        } catch (const EfrxError &e) {
            reject(e.Message());
            continue;
        }
        store->AddFrom(one.get());
        ++done;
    }
    // A run with no good rows fails even when no row was reported bad, as with a roster that has
    // only a header.
    if (done == 0) {
        err << frxMessagePrefix(roster) << "no certificate to print\n";
        return frxExitFailed;
    }

    if (!pdf.isEmpty()) {
        QString why;
        if (!writePdf(store, pdf, why)) {
            err << frxMessagePrefix() << "cannot write " << pdf << ": " << why << "\n";
            return frxExitFailed;
        }
        out << done << " certificate(s) written to " << pdf << "\n";
        // Any skipped row makes the exit a failure, even though the PDF with the good rows has
        // been written.
        return bad ? frxExitFailed : frxExitOk;
    }

    TfrxPrinters &printers = frxPrinters();
    // The check also applies with only --to-file, because the job is still built for an installed
    // printer.
    if (!printers.HasPhysicalPrinters()) {
        err << frxMessagePrefix() << "No printers installed on your system\n";
        return frxExitFailed;
    }
    TfrxPrintOptions *o = all->PrintOptions();
    // Without --printer the print options keep whichever printer is already current.
    if (!printerName.isEmpty()) {
        const int i = printers.IndexOf(printerName);
        if (i < 0) {
            err << frxMessagePrefix() << "there is no printer \"" << printerName << "\"\n";
            return frxExitFailed;
        }
        o->Printer = printers.Printers().at(i);
    }
    o->ShowDialog = false;
    o->Copies = copies;
    o->Collate = collate;
    if (!toFile.isEmpty())
        o->PrintToFileName = QFileInfo(toFile).absoluteFilePath();
    // The job is named after the roster file, without its folder.
    all->ReportOptions()->Name = QStringLiteral("Certificates (%1)").arg(QFileInfo(roster).fileName());
    const bool printed = store->Print();
    // Errors recorded on the combined report are printed whether or not printing succeeded.
    for (const QString &e : all->Errors())
        err << frxMessagePrefix() << e << "\n";
    if (!printed)
        return frxExitFailed;
    out << done << " certificate(s) " << (toFile.isEmpty() ? QStringLiteral("sent to ") + printers.Printer()->Name()
                                                             : QStringLiteral("written to ") + toFile)
        << "\n";
    return bad ? frxExitFailed : frxExitOk;
}

// This namespace-scope object hands the command's name, usage, summary, entry point and help text
// to TfrxCommandRegistration.
const TfrxCommandRegistration reg(
    {"certificates", kUsage, "print a certificate for each row of a CSV roster", runCertificates,
     "The roster's header names its columns like the keys of a .vod file:\n"
     "edit_1 ... edit_6 (the six texts) and date1 (2015-05-05 or 05.05.2015).\n"
     "Every row is filled into the certificate layout the program prints, as the\n"
     "window fills it: layouts/certificate.fr3 beside the tool or in its installed\n"
     "data folder (../share/vodcert/), else the built-in one (a layout file that\n"
     "does not load or lacks a text object is named and passed over). All rows\n"
     "go into one PDF (OUT.pdf) or one print job (--printer NAME,\n"
     "the default printer when only --to-file is given). A row with an empty text,\n"
     "a bad date or a certificate that does not prepare is reported with its line\n"
     "number and left out; the exit code is then 1.\n"
     "  --copies N, --collate  copies of the job, as frx print\n"
     "  --to-file OUT.prn      write the job to a file instead of the printer\n"
     "A line \"certificate N of M\" on standard error follows the progress.\n"});

} // namespace
