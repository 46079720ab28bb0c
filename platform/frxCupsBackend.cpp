/*
 * Reads the print queues of a CUPS server and sends jobs to them through a libcups that is loaded
 * at run time. Each public entry point first checks `cupsMissing`, so the helpers only call
 * through `cups()` once the library is known to be loaded. Queue facts (papers, resolution, input
 * slots, duplex modes) come from the queue's PPD when the server supplies one, and otherwise from
 * the destination's IPP media database. `frxCupsQueueFacts` then fills in the orientation, a 300
 * dpi fallback and a default paper that is in the list. A submission creates a job, streams the
 * data in 64 KiB chunks and cancels the job if any later step fails.
 */
#include "platform/frxCupsBackend.h"
#include "platform/frxCupsLibrary.h"

#include <QFile>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <memory>

// The PPD interface of libcups is marked deprecated but remains the only way
// to read the choices (InputSlot, Duplex, paper names) of a driver queue.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// libcups, opened on first use. The functions below call through it only
// after one of the entry points has seen it loaded.
const TfrxCupsLibrary &cups()
{
    return frxCupsLibrary();
}

// Without libcups the backend acts as if the print server were unreachable:
// no queues, and every request fails with the loader's message.
bool cupsMissing(QString *error)
{
    // Returns false and leaves `error` untouched when libcups is loaded; otherwise it copies the
    // loader's message into `error` (when one is given) and returns true.
    if (cups().Loaded)
        return false;
    if (error)
        *error = cups().Error;
    return true;
}

QString fromC(const char *s)
{
    // A null C string becomes a null QString, so an absent option reads as empty.
    return s ? QString::fromUtf8(s) : QString();
}

QString lastError()
{
    // The message libcups keeps for its last failed call, read right after the failing call so it
    // still describes that call.
    return fromC(cups().cupsLastErrorString());
}

struct DestsDeleter
{
    // The destination array's length, which `cupsFreeDests` needs in order to free it.
    int count;
    void operator()(cups_dest_t *d) const { cups().cupsFreeDests(count, d); }
};

using DestPtr = std::unique_ptr<cups_dest_t, DestsDeleter>;

DestPtr namedDest(const QString &queue)
{
    cups_dest_t *d = cups().cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), nullptr);
    // A found destination is a one-element array; a null result gets a count of 0, and unique_ptr
    // never runs the deleter on null.
    return DestPtr(d, DestsDeleter{d ? 1 : 0});
}

struct InfoDeleter
{
    void operator()(cups_dinfo_t *i) const { cups().cupsFreeDestInfo(i); }
};

using InfoPtr = std::unique_ptr<cups_dinfo_t, InfoDeleter>;

// The device URI without user name and password.
QString cleanUri(const char *uri)
{
    // Null or empty gives an empty string; a URI that QUrl cannot parse is returned as it came.
    if (!uri || !*uri)
        return QString();
    QUrl url(QString::fromUtf8(uri));
    if (!url.isValid())
        return QString::fromUtf8(uri);
    // Clearing the user info drops the "user:password@" part before the URI is shown.
    url.setUserInfo(QString());
    return url.toString();
}

double ptToMm(double pt)
{
    // 72 points and 25.4 mm per inch: 612 pt gives 215.9 mm.
    return pt * 25.4 / 72.0;
}

// "600dpi", "600x300dpi", "600x600" -> x and y.
bool parseResolution(const QString &text, int &x, int &y)
{
    // "600x300dpi" loses "dpi" and splits into 600 and 300; "600" splits into one part, so y
    // copies x. Dots per centimetre are rejected rather than misread as dpi, and "1x2x3" fails the
    // part count.
    QString t = text.trimmed().toLower();
    if (t.endsWith(QLatin1String("dpi")))
        t.chop(3);
    else if (t.endsWith(QLatin1String("dpc")))
        return false;
    const QStringList parts = t.split(QLatin1Char('x'));
    bool ok1 = false, ok2 = true;
    const int a = parts.value(0).toInt(&ok1);
    int b = a;
    if (parts.size() > 1)
        b = parts.value(1).toInt(&ok2);
    if (!ok1 || !ok2 || a <= 0 || b <= 0 || parts.size() > 2)
        return false;
    x = a;
    y = b;
    return true;
}

QString sidesFromDuplex(const char *choice)
{
    // Only the two duplex keywords map to two-sided; anything else, including a null choice,
    // counts as one-sided.
    const QString c = fromC(choice);
    if (c == QLatin1String("DuplexNoTumble"))
        return QStringLiteral("two-sided-long-edge");
    if (c == QLatin1String("DuplexTumble"))
        return QStringLiteral("two-sided-short-edge");
    return QStringLiteral("one-sided");
}

QString mediaForPpdSize(const ppd_size_t &s)
{
    // The PWG name libcups knows for the PPD size name; failing that, the size in millimetres is
    // looked up, or given a custom name, by `frxCupsMediaForSize`.
    if (pwg_media_t *m = cups().pwgMediaForPPD(s.name); m && m->pwg)
        return fromC(m->pwg);
    return frxCupsMediaForSize(ptToMm(s.width), ptToMm(s.length));
}

bool factsFromPpd(const char *ppdPath, cups_dest_t *dest, TfrxCupsQueueFacts &facts)
{
    ppd_file_t *ppd = cups().ppdOpenFile(ppdPath);
    if (!ppd)
        return false;
    // Marking the PPD defaults first and the queue's saved options second lets the queue's own
    // choices win, so the marked choices read below are the queue's defaults.
    cups().ppdMarkDefaults(ppd);
    cups().cupsMarkOptions(ppd, dest->num_options, dest->options);

    ppd_option_t *pageSize = cups().ppdFindOption(ppd, "PageSize");
    for (int i = 0; i < ppd->num_sizes; ++i) {
        const ppd_size_t &s = ppd->sizes[i];
        // The "Custom" entry and entries without a real size are not offered as papers.
        if (qstrcmp(s.name, "Custom") == 0 || s.width <= 0 || s.length <= 0)
            continue;
        TfrxCupsPaper p;
        p.Keyword = fromC(s.name);
        ppd_choice_t *c = pageSize ? cups().ppdFindChoice(pageSize, s.name) : nullptr;
        p.Text = (c && c->text[0]) ? fromC(c->text) : p.Keyword;
        p.Media = mediaForPpdSize(s);
        p.Width = ptToMm(s.width);
        p.Height = ptToMm(s.length);
        // PPD imageable-area edges are coordinates from the bottom-left corner, so the right and
        // top margins are the width or length minus that edge: 595 − 577 = 18 pt, which is 6.35
        // mm.
        p.Left = ptToMm(s.left);
        p.Bottom = ptToMm(s.bottom);
        p.Right = ptToMm(s.width - s.right);
        p.Top = ptToMm(s.length - s.top);
        facts.Papers.append(p);
    }
    if (ppd_choice_t *m = cups().ppdFindMarkedChoice(ppd, "PageSize"))
        facts.DefaultPaper = fromC(m->choice);

    int x = 0, y = 0;
    // The marked Resolution choice is tried first, then the DefaultResolution attribute; if
    // neither parses, DpiX/DpiY keep their reset values and the caller supplies 300.
    if (ppd_choice_t *r = cups().ppdFindMarkedChoice(ppd, "Resolution"); r && parseResolution(fromC(r->choice), x, y)) {
        facts.DpiX = x;
        facts.DpiY = y;
    } else if (ppd_attr_t *a = cups().ppdFindAttr(ppd, "DefaultResolution", nullptr);
               a && parseResolution(fromC(a->value), x, y)) {
        facts.DpiX = x;
        facts.DpiY = y;
    }

    if (ppd_option_t *slot = cups().ppdFindOption(ppd, "InputSlot")) {
        for (int i = 0; i < slot->num_choices; ++i) {
            const ppd_choice_t &c = slot->choices[i];
            // Each choice keeps its keyword, with its display text falling back to the keyword
            // when the text is empty.
            facts.InputSlots.append({fromC(c.choice), c.text[0] ? fromC(c.text) : fromC(c.choice)});
        }
        if (ppd_choice_t *m = cups().ppdFindMarkedChoice(ppd, "InputSlot"))
            facts.DefaultInputSlot = fromC(m->choice);
    }

    facts.DefaultSides = QStringLiteral("one-sided");
    if (ppd_option_t *duplex = cups().ppdFindOption(ppd, "Duplex")) {
        for (int i = 0; i < duplex->num_choices; ++i) {
            const ppd_choice_t &c = duplex->choices[i];
            facts.DuplexModes.append({fromC(c.choice), c.text[0] ? fromC(c.text) : fromC(c.choice)});
        }
        if (ppd_choice_t *m = cups().ppdFindMarkedChoice(ppd, "Duplex"))
            facts.DefaultSides = sidesFromDuplex(m->choice);
    }
    cups().ppdClose(ppd);
    // A PPD without a usable paper returns false, so the caller falls back to the IPP path.
    return !facts.Papers.isEmpty();
}

// Queues without a driver description (IPP Everywhere and the like): the
// media database of the destination.
bool factsFromIpp(cups_dest_t *dest, TfrxCupsQueueFacts &facts)
{
    InfoPtr info(cups().cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest));
    if (!info)
        return false;
    // `info` is freed by InfoPtr on every return.
    const int n = cups().cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info.get(), CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < n; ++i) {
        cups_size_t s;
        if (!cups().cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info.get(), i, CUPS_MEDIA_FLAGS_DEFAULT, &s))
            continue;
        if (s.width <= 0 || s.length <= 0)
            continue;
        TfrxCupsPaper p;
        p.Keyword = fromC(s.media);
        p.Media = p.Keyword;
        const char *text = cups().cupsLocalizeDestMedia(CUPS_HTTP_DEFAULT, dest, info.get(), CUPS_MEDIA_FLAGS_DEFAULT, &s);
        p.Text = text && *text ? fromC(text) : p.Keyword;
        // cups_size_t measures in hundredths of a millimetre: 21000 becomes 210 mm.
        p.Width = s.width / 100.0;
        p.Height = s.length / 100.0;
        p.Left = s.left / 100.0;
        p.Right = s.right / 100.0;
        p.Top = s.top / 100.0;
        p.Bottom = s.bottom / 100.0;
        facts.Papers.append(p);
    }
    cups_size_t def;
    if (cups().cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info.get(), CUPS_MEDIA_FLAGS_DEFAULT, &def))
        facts.DefaultPaper = fromC(def.media);
    if (ipp_attribute_t *r = cups().cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info.get(), "printer-resolution")) {
        ipp_res_t units;
        int y = 0;
        // Only a resolution given per inch is kept; a per-centimetre one leaves the DPI unset.
        const int x = cups().ippGetResolution(r, 0, &y, &units);
        if (units == IPP_RES_PER_INCH && x > 0 && y > 0) {
            facts.DpiX = x;
            facts.DpiY = y;
        }
    }
    if (ipp_attribute_t *s = cups().cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info.get(), "sides"))
        facts.DefaultSides = fromC(cups().ippGetString(s, 0, nullptr));
    // An empty value covers both a missing "sides" default and a null string.
    if (facts.DefaultSides.isEmpty())
        facts.DefaultSides = QStringLiteral("one-sided");
    return !facts.Papers.isEmpty();
}

} // namespace

QList<TfrxCupsQueue> frxCupsQueues()
{
    QList<TfrxCupsQueue> list;
    if (cupsMissing(nullptr))
        return list;
    cups_dest_t *dests = nullptr;
    const int n = cups().cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < n; ++i) {
        const cups_dest_t &d = dests[i];
        // Saved instances (queue/instance pairs) are skipped, so each queue appears once.
        if (d.instance)
            continue;
        TfrxCupsQueue q;
        q.Name = fromC(d.name);
        q.Location = fromC(cups().cupsGetOption("printer-location", d.num_options, d.options));
        q.DeviceUri = cleanUri(cups().cupsGetOption("device-uri", d.num_options, d.options));
        q.IsDefault = d.is_default != 0;
        list.append(q);
    }
    // The whole array from `cupsGetDests2` is freed only after every field has been copied out.
    cups().cupsFreeDests(n, dests);
    return list;
}

bool frxCupsQueueFacts(const QString &queue, TfrxCupsQueueFacts &facts, QString *error)
{
    // Resetting `facts` stops a caller's earlier values from leaking in; Name is set even when the
    // call fails.
    facts = TfrxCupsQueueFacts();
    facts.Name = queue;
    QString missing;
    if (cupsMissing(&missing)) {
        if (error)
            *error = QStringLiteral("The printer \"%1\" is not available: %2").arg(queue, missing);
        return false;
    }
    DestPtr dest = namedDest(queue);
    if (!dest) {
        if (error)
            *error = QStringLiteral("The printer \"%1\" is not available: %2").arg(queue, lastError());
        return false;
    }
    bool ok = false;
    if (const char *ppdPath = cups().cupsGetPPD2(CUPS_HTTP_DEFAULT, dest->name)) {
        ok = factsFromPpd(ppdPath, dest.get(), facts);
        // The PPD arrives as a local file, which is removed once it has been read.
        QFile::remove(QString::fromLocal8Bit(ppdPath));
    }
    if (!ok) {
        // Resetting `facts` again keeps partial PPD results from mixing with the IPP ones.
        facts = TfrxCupsQueueFacts();
        facts.Name = queue;
        ok = factsFromIpp(dest.get(), facts);
    }
    if (!ok) {
        if (error)
            *error = QStringLiteral("The printer \"%1\" reports no paper sizes").arg(queue);
        return false;
    }
    const char *orient = cups().cupsGetOption("orientation-requested", dest->num_options, dest->options);
    // IPP orientation 4 is landscape and 5 is reverse landscape; any other value, or none, counts
    // as portrait.
    facts.DefaultLandscape = orient && (qstrcmp(orient, "4") == 0 || qstrcmp(orient, "5") == 0);
    if (facts.DpiX <= 0 || facts.DpiY <= 0) {
        // Drivers that state no resolution print at the PostScript default.
        facts.DpiX = facts.DpiY = 300;
    }
    bool defaultListed = false;
    // Papers is non-empty here (ok is true), so `first()` is valid whenever the default paper is
    // not in the list.
    for (const TfrxCupsPaper &p : facts.Papers)
        defaultListed = defaultListed || p.Keyword == facts.DefaultPaper;
    if (!defaultListed)
        facts.DefaultPaper = facts.Papers.first().Keyword;
    return true;
}

QString frxCupsMediaForSize(double widthMm, double heightMm)
{
    // Without libcups there is nothing to send a keyword to: no keyword.
    if (cupsMissing(nullptr))
        return QString();
    // PWG sizes are in hundredths of a millimetre: A4 at 210 × 297 mm becomes 21000 × 29700.
    const int w = int(std::lround(widthMm * 100.0));
    const int h = int(std::lround(heightMm * 100.0));
    if (pwg_media_t *m = cups().pwgMediaForSize(w, h); m && m->pwg)
        return fromC(m->pwg);
    char name[128];
    if (cups().pwgFormatSizeName(name, sizeof(name), "custom", nullptr, w, h, nullptr))
        return fromC(name);
    return QString();
}

int frxCupsSubmit(const QString &queue, const TfrxCupsJobOptions &options, const QByteArray &data,
                  QString *error)
{
    // Every failure stores its message and returns 0, so a returned job id is always positive.
    auto fail = [&](const QString &what) {
        if (error)
            *error = what;
        return 0;
    };
    QString missing;
    if (cupsMissing(&missing))
        return fail(QStringLiteral("The printer \"%1\" is not available: %2").arg(queue, missing));
    DestPtr dest = namedDest(queue);
    if (!dest)
        return fail(QStringLiteral("The printer \"%1\" is not available: %2").arg(queue, lastError()));
    InfoPtr info(cups().cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    if (!info)
        return fail(QStringLiteral("The printer \"%1\" does not answer: %2").arg(queue, lastError()));

    int num = 0;
    cups_option_t *opts = nullptr;
    auto add = [&](const char *name, const QString &value) {
        // Empty values are left out, so the printer's own defaults apply to them.
        if (!value.isEmpty())
            num = cups().cupsAddOption(name, value.toUtf8().constData(), num, &opts);
    };
    // A copy count below 1 is sent as 1.
    const int copies = options.Copies < 1 ? 1 : options.Copies;
    add("copies", QString::number(copies));
    // Raw data goes to the printer unfiltered, so only the copy count is sent with it.
    if (!options.Raw) {
        add("media", options.Media);
        add("orientation-requested", options.Landscape ? QStringLiteral("4") : QStringLiteral("3"));
        add("sides", options.Sides);
        add("InputSlot", options.InputSlot);
        if (copies > 1)
            add("multiple-document-handling", options.Collate
                                                  ? QStringLiteral("separate-documents-collated-copies")
                                                  : QStringLiteral("separate-documents-uncollated-copies"));
    }
    const QByteArray title = (options.Title.isEmpty() ? QStringLiteral("Document") : options.Title).toUtf8();

    int jobId = 0;
    const ipp_status_t created = cups().cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest.get(), info.get(), &jobId,
                                                   title.constData(), num, opts);
    // The option array is freed once the job has been created, on success and failure alike.
    cups().cupsFreeOptions(num, opts);
    // Statuses above successful-ok-conflicting are errors; an ok-conflicting reply still counts as
    // accepted.
    if (created > IPP_STATUS_OK_CONFLICTING || jobId <= 0)
        return fail(QStringLiteral("The printer \"%1\" refused the job: %2").arg(queue, lastError()));

    // From here on a failure cancels the created job, so no empty job stays in the queue.
    auto cancel = [&](const QString &what) {
        const QString message = QStringLiteral("Printing to \"%1\" failed: %2").arg(queue, what);
        cups().cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest.get(), jobId);
        return fail(message);
    };
    const char *format = options.Raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_PDF;
    // The final 1 marks this document as the job's last one.
    if (cups().cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get(), jobId, title.constData(), format, 0,
                              nullptr, 1) != HTTP_STATUS_CONTINUE)
        return cancel(lastError());
    const qsizetype chunk = 64 * 1024;
    // With empty data the loop writes nothing and the document is finished at once.
    for (qsizetype pos = 0; pos < data.size(); pos += chunk) {
        const qsizetype len = qMin(chunk, data.size() - pos);
        if (cups().cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.constData() + pos, size_t(len)) != HTTP_STATUS_CONTINUE) {
            const QString what = lastError();
            // The document is finished before the cancel so the open request is closed first.
            cups().cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get());
            return cancel(what);
        }
    }
    if (cups().cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get()) > IPP_STATUS_OK_CONFLICTING)
        return cancel(lastError());
    return jobId;
}

bool frxCupsCancel(const QString &queue, int jobId, QString *error)
{
    if (cupsMissing(error))
        return false;
    DestPtr dest = namedDest(queue);
    if (!dest) {
        if (error)
            *error = lastError();
        return false;
    }
    // Returns false with the libcups message when the server rejects the cancel, for example for
    // an unknown job id.
    if (cups().cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest.get(), jobId) > IPP_STATUS_OK_CONFLICTING) {
        if (error)
            *error = lastError();
        return false;
    }
    return true;
}
