/*
 * Builds a throwaway cupsd instance from generated configuration files, waits until it answers,
 * and gives tests helpers that query its jobs and read what its two backends left on disk. Start
 * lays out the folder tree, writes the backend script, cups-files.conf, cupsd.conf, the PPDs and
 * printers.conf, then launches cupsd and polls until the expected number of destinations is
 * listed. Stop is called by the destructor and by every failure path through Fail, so it must cope
 * with a half-finished start. The job, queue and tool helpers rely on the CUPS_SERVER variable and
 * the libcups server that a successful Start sets.
 */
#pragma once

// A private CUPS server for printing tests. It runs /usr/sbin/cupsd as root
// with its own configuration, spool and state under a temporary folder,
// listening on a local socket there, and offers two queues:
//
//   FrxPdf     cups-pdf: every job becomes a PDF file in PdfOutDir()
//              (cups-pdf reads its settings from /etc/cups/cups-pdf-<id>.conf,
//              named by the queue's device URI; that file is written at start
//              and removed at stop);
//   FrxRecord  a recording backend: every job's data, argv and environment
//              are kept in RecordDir() as job-<id>.data / job-<id>.info; its
//              driver description offers InputSlot, Duplex and three papers.
//              It is the server's default queue.
//
// Start() points libcups of this process (cupsSetServer) and child processes
// (CUPS_SERVER) at the server; Stop() stops cupsd and puts both back. Tests
// skip when Start() fails (for example when not running as root).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cups/cups.h>
#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

// Owns the temporary folder, the cupsd child process and the saved CUPS_SERVER value; copying is
// not declared away, but the unique_ptr members make the class move-only.
class TfrxCupsServer
{
public:
    static constexpr const char *PdfQueue = "FrxPdf";
    static constexpr const char *RecordQueue = "FrxRecord";

    ~TfrxCupsServer() { Stop(); }

    // True only while the cupsd child is alive; Start uses it both to return early on a second
    // call and to notice cupsd exiting during the readiness wait.
    bool Running() const { return FProcess && FProcess->state() == QProcess::Running; }
    const QString &Why() const { return FWhy; }
    // Empty before the first Start, so Socket and the output folders then resolve to paths such as
    // /cups.sock at the filesystem root.
    QString Dir() const { return FDir ? FDir->path() : QString(); }
    QString Socket() const { return Dir() + QStringLiteral("/cups.sock"); }
    QString PdfOutDir() const { return Dir() + QStringLiteral("/pdf-out"); }
    QString RecordDir() const { return Dir() + QStringLiteral("/record-out"); }

    // Returns true once the server lists its queues; on false, Why() holds the reason and Fail has
    // already run Stop.
    bool Start()
    {
        if (Running())
            return true;
        // Root is checked first because cupsd is started directly and the cups-pdf settings file
        // is written under /etc/cups.
        if (geteuid() != 0)
            return Fail(QStringLiteral("the private cupsd must run as root"));
        if (!QFile::exists(QStringLiteral("/usr/sbin/cupsd")))
            return Fail(QStringLiteral("/usr/sbin/cupsd is not installed"));
        // A fresh folder on each start; assigning the pointer destroys any previous QTemporaryDir,
        // which deletes that folder unless FRX_KEEP_CUPS was set.
        FDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/frxcups-XXXXXX"));
        if (!FDir->isValid())
            return Fail(QStringLiteral("cannot create a temporary folder"));
        // FRX_KEEP_CUPS=1 keeps the folder (configuration, logs, output) for a look afterwards.
        FDir->setAutoRemove(!qEnvironmentVariableIsSet("FRX_KEEP_CUPS"));
        const QString d = Dir();
        // QTemporaryDir creates the folder with owner-only access; opening it to 0755 lets
        // processes running as lp (User lp below) reach the subfolders.
        QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                     | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        // These subfolders are the ones cups-files.conf and the cups-pdf settings point at; the
        // private tmp is then made world-writable with the sticky bit.
        for (const char *sub : {"root", "root/ppd", "spool", "cache", "state", "tmp", "log", "bin", "bin/backend",
                                "pdf-out", "pdf-spool", "record-out"})
            QDir().mkpath(d + QLatin1Char('/') + QLatin1String(sub));
        ::chmod(QFile::encodeName(d + QStringLiteral("/tmp")).constData(), 01777);
        // Only the backend folder is private: filters and the other helper folders are symlinks to
        // the system ones, so the server has just the frxrecord backend and, when installed,
        // cups-pdf.
        for (const char *sub : {"filter", "daemon", "cgi-bin", "notifier", "monitor", "driver"})
            QFile::link(QStringLiteral("/usr/lib/cups/") + QLatin1String(sub),
                        d + QStringLiteral("/bin/") + QLatin1String(sub));
        // Decides whether the FrxPdf queue and its settings file are created and how many
        // destinations the readiness loop waits for.
        const bool havePdf = QFile::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf"));
        if (havePdf)
            QFile::link(QStringLiteral("/usr/lib/cups/backend/cups-pdf"), d + QStringLiteral("/bin/backend/cups-pdf"));
        // Each file is copied only when the system has it; a missing one is skipped without error.
        for (const char *f : {"raw.types", "raw.convs"})
            if (QFile::exists(QStringLiteral("/etc/cups/") + QLatin1String(f)))
                QFile::copy(QStringLiteral("/etc/cups/") + QLatin1String(f), d + QStringLiteral("/root/") + QLatin1String(f));

        const QString backend = d + QStringLiteral("/bin/backend/frxrecord");
        // The %1 in the script becomes RecordDir(), so the backend writes straight into this
        // server's folder.
        Write(backend, RecordingBackend().arg(RecordDir()));
        ::chmod(QFile::encodeName(backend).constData(), 0700); // run as root, like cups-pdf

        // Every path is under the temporary folder (%1 is d), so spool, cache, state and logs
        // never touch the system server's files.
        Write(d + QStringLiteral("/root/cups-files.conf"),
              QStringLiteral("ServerRoot %1/root\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                             "TempDir %1/tmp\nServerBin %1/bin\nAccessLog %1/log/access_log\n"
                             "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                             "Printcap %1/state/printcap\nUser lp\nGroup lp\nSystemGroup root\n")
                  .arg(d));
        // The server listens only on the socket in the folder; PreserveJobHistory keeps finished
        // jobs visible to WaitJob and Jobs, and MaxJobs 0 lifts the job limit.
        Write(d + QStringLiteral("/root/cupsd.conf"),
              QStringLiteral("LogLevel debug\nListen %1\nBrowsing No\nBrowseLocalProtocols none\nWebInterface No\n"
                             "DefaultAuthType None\nPreserveJobHistory Yes\nMaxJobs 0\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                  .arg(Socket()));
        // cupsd reads a queue's PPD from ServerRoot/ppd/<queue>.ppd, so the file name must match
        // the FrxRecord printer block.
        Write(d + QStringLiteral("/root/ppd/FrxRecord.ppd"), RecordingPpd());
        // The DefaultPrinter block makes FrxRecord the default destination; the frxrecord: scheme
        // selects the script written above.
        QString printers = QStringLiteral("<DefaultPrinter FrxRecord>\nInfo Recording queue\nDeviceURI frxrecord:/\n"
                                          "State Idle\nAccepting Yes\nShared No\n</DefaultPrinter>\n");
        if (havePdf) {
            // Cleared before writing so settings files left by crashed test processes do not pile
            // up.
            RemoveStalePdfConfs();
            // The process id makes the name unique per test process and lets RemoveStalePdfConfs
            // tell whether its owner is still alive; for pid 4321 the file is
            // /etc/cups/cups-pdf-frx4321.conf and the URI below is cups-pdf:/frx4321.
            FPdfConf = QStringLiteral("/etc/cups/cups-pdf-frx%1.conf").arg(QCoreApplication::applicationPid());
            // Out and AnonDirName both point at PdfOutDir(), so PDFs land there whichever user
            // submitted the job.
            Write(FPdfConf, QStringLiteral("Out %1\nAnonDirName %1\nSpool %2/pdf-spool\nLog %2/log\nLabel 2\n"
                                           "Cut -1\nGrp root\n")
                                .arg(PdfOutDir(), d));
            // If the system PPD is absent the copy fails silently and the queue is defined without
            // a PPD.
            QFile::copy(QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"), d + QStringLiteral("/root/ppd/FrxPdf.ppd"));
            printers += QStringLiteral("<Printer FrxPdf>\nInfo PDF queue\nLocation Test room\nDeviceURI cups-pdf:/frx%1\n"
                                       "State Idle\nAccepting Yes\nShared No\n</Printer>\n")
                            .arg(QCoreApplication::applicationPid());
        }
        // Written last, after the optional FrxPdf block has been appended.
        Write(d + QStringLiteral("/root/printers.conf"), printers);

        FProcess = std::make_unique<QProcess>();
        FProcess->setProcessChannelMode(QProcess::MergedChannels);
        // Merged output goes to log/stdout, which is read back when cupsd exits before answering.
        FProcess->setStandardOutputFile(d + QStringLiteral("/log/stdout"));
        // The server goes down with this process even when a test crashes.
        FProcess->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // -f keeps cupsd in the foreground so QProcess tracks the real server process; -c and -s
        // select the two generated configuration files.
        FProcess->start(QStringLiteral("/usr/sbin/cupsd"),
                        {QStringLiteral("-f"), QStringLiteral("-c"), d + QStringLiteral("/root/cupsd.conf"),
                         QStringLiteral("-s"), d + QStringLiteral("/root/cups-files.conf")});
        // This only confirms the program was executed; readiness is checked by the polling loop
        // below.
        if (!FProcess->waitForStarted(5000))
            return Fail(QStringLiteral("cupsd did not start: ") + FProcess->errorString());

        // Both the value and whether it was set are saved, so Stop can tell an unset variable from
        // an empty one.
        FOldServer = qgetenv("CUPS_SERVER");
        FHadOldServer = qEnvironmentVariableIsSet("CUPS_SERVER");
        qputenv("CUPS_SERVER", Socket().toLocal8Bit());
        // cupsSetServer redirects libcups calls made by this process, while CUPS_SERVER covers
        // child tools such as lpadmin.
        cupsSetServer(Socket().toLocal8Bit().constData());

        QElapsedTimer t;
        t.start();
        // Polls every 100 ms for up to 15 s, failing at once if cupsd exits and succeeding as soon
        // as enough destinations are listed.
        while (t.elapsed() < 15000) {
            if (!Running())
                return Fail(QStringLiteral("cupsd exited: ") + ReadFile(d + QStringLiteral("/log/stdout")));
            if (QFile::exists(Socket())) {
                cups_dest_t *dests = nullptr;
                // A destination count reaching 2 with cups-pdf, or 1 without it, means
                // printers.conf has been loaded and the server answers requests.
                const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
                cupsFreeDests(n, dests);
                if (n >= (havePdf ? 2 : 1))
                    return true;
            }
            QThread::msleep(100);
        }
        return Fail(QStringLiteral("cupsd did not answer on ") + Socket());
    }

    // Each step is guarded, so calling Stop twice, before Start or after a failed Start does
    // nothing harmful.
    void Stop()
    {
        if (FProcess) {
            if (FProcess->state() != QProcess::NotRunning) {
                // SIGTERM first with a 10 s grace period, then SIGKILL for a server that does not
                // stop.
                FProcess->terminate();
                if (!FProcess->waitForFinished(10000)) {
                    FProcess->kill();
                    FProcess->waitForFinished(5000);
                }
            }
            FProcess.reset();
            // The variable is put back only when a process was created, since Start sets it only
            // after launching cupsd.
            if (FHadOldServer)
                qputenv("CUPS_SERVER", FOldServer);
            else
                qunsetenv("CUPS_SERVER");
            // Passing nullptr returns libcups in this process to its default server lookup.
            cupsSetServer(nullptr);
        }
        // Removed independently of the process, because the file is written before cupsd is
        // launched.
        if (!FPdfConf.isEmpty()) {
            QFile::remove(FPdfConf);
            FPdfConf.clear();
        }
    }

    // Waits until a job has left the queue; its final state (IPP_JSTATE_COMPLETED
    // when it printed), or 0 on timeout.
    int WaitJob(const QString &queue, int jobId, int timeoutMs = 60000) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            cups_job_t *jobs = nullptr;
            // The whole job list of the queue, finished jobs included, is fetched again on each
            // pass.
            const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
            // -1 means the job is not listed (yet), which keeps the loop waiting.
            int state = -1;
            for (int i = 0; i < n; ++i)
                if (jobs[i].id == jobId)
                    state = jobs[i].state;
            cupsFreeJobs(n, jobs);
            // Standard IPP states: stopped 6, canceled 7, aborted 8 and completed 9 all end the
            // wait, while pending 3, held 4 and processing 5 keep polling.
            if (state >= IPP_JSTATE_STOPPED)
                return state;
            QThread::msleep(100);
        }
        return 0;
    }

    // Ids of every job the server has seen on a queue, in order.
    QList<int> Jobs(const QString &queue) const
    {
        QList<int> ids;
        cups_job_t *jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
        for (int i = 0; i < n; ++i)
            ids.append(jobs[i].id);
        cupsFreeJobs(n, jobs);
        // Job ids rise as jobs are submitted, so sorting ascending gives submission order.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The PDF cups-pdf wrote for a job ("" when there is none).
    QString PdfOf(int jobId) const
    {
        // For job 7 the pattern matches "job_7-report.pdf" and "x-job_7.pdf" but not
        // "job_17-a.pdf" or "job_70-a.pdf", because of the anchor and the required dash.
        const QRegularExpression re(QStringLiteral("(^job_%1-)|(-job_%1\\.pdf$)").arg(jobId));
        for (const QString &f : QDir(PdfOutDir()).entryList(QDir::Files))
            if (re.match(f).hasMatch())
                return PdfOutDir() + QLatin1Char('/') + f;
        return QString();
    }

    // The backend writes .info only after .data is complete, so a non-empty result means the job's
    // data file is whole; empty while the job has not reached the backend.
    QString RecordInfo(int jobId) const
    {
        return ReadFile(RecordDir() + QStringLiteral("/job-%1.info").arg(jobId));
    }
    QByteArray RecordData(int jobId) const
    {
        QFile f(RecordDir() + QStringLiteral("/job-%1.data").arg(jobId));
        // An empty array when the backend has not written the file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Runs a CUPS command-line tool against this server; its exit code.
    int Tool(const QString &program, const QStringList &args, QString *output = nullptr) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // The child inherits CUPS_SERVER from this process, so tools started after Start talk to
        // the private server.
        p.start(program, args);
        p.waitForFinished(30000);
        if (output)
            *output = QString::fromLocal8Bit(p.readAll());
        // A crashed or killed tool reports -1 instead of an exit code.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Adds another queue with the recording backend and the recording PPD.
    bool AddRecordingQueue(const QString &name)
    {
        // -E enables the queue and makes it accept jobs; it shares FrxRecord's PPD and backend, so
        // its jobs also land in RecordDir().
        return Tool(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                                QStringLiteral("frxrecord:/"), QStringLiteral("-P"),
                                                Dir() + QStringLiteral("/root/ppd/FrxRecord.ppd")})
               == 0;
    }
    bool RemoveQueue(const QString &name)
    {
        return Tool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name}) == 0;
    }

    // Empty when the file cannot be opened; the contents are decoded as UTF-8.
    static QString ReadFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    // Settings files of servers whose test process died without stopping them.
    static void RemoveStalePdfConfs()
    {
        const QRegularExpression re(QStringLiteral("^cups-pdf-frx(\\d+)\\.conf$"));
        for (const QString &f : QDir(QStringLiteral("/etc/cups")).entryList(QDir::Files)) {
            const auto m = re.match(f);
            // kill with signal 0 only probes: ESRCH means no process has that id, so files of live
            // test processes running alongside are kept.
            if (m.hasMatch() && ::kill(pid_t(m.captured(1).toLongLong()), 0) != 0 && errno == ESRCH)
                QFile::remove(QStringLiteral("/etc/cups/") + f);
        }
    }

    // Records the reason and tears down everything started, returning false so callers can write
    // return Fail(...).
    bool Fail(const QString &why)
    {
        FWhy = why;
        Stop();
        return false;
    }

    // Truncates any existing file; an open failure is ignored, and cupsd or the polling loop then
    // reports the problem.
    static void Write(const QString &path, const QString &text)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text.toUtf8());
    }

    // Follows the CUPS backend argument order (job id, user, title, copies, options, optional
    // file); run without arguments it prints one device line for discovery, and without a file
    // argument it reads the job from standard input.
    static QString RecordingBackend()
    {
        return QStringLiteral(
            "#!/bin/sh\n"
            "# Keeps every job: its data, the arguments and the environment it came with.\n"
            "if [ $# -eq 0 ]; then echo 'direct frxrecord \"Unknown\" \"Recording backend\"'; exit 0; fi\n"
            "out=\"%1/job-$1\"\n"
            "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.data\"; else cat > \"$out.data\"; fi\n"
            "{ echo \"user=$2\"; echo \"title=$3\"; echo \"copies=$4\"; echo \"options=$5\";\n"
            "  echo \"content-type=$CONTENT_TYPE\"; echo \"final-content-type=$FINAL_CONTENT_TYPE\"; } > \"$out.tmp\"\n"
            "mv \"$out.tmp\" \"$out.info\"\n"
            "exit 0\n");
    }

    // Offers four page sizes (A4, A5, Letter, Card), five input slots, three duplex modes and two
    // resolutions with 1200x600dpi as default, so tests can check which choices reach the job.
    static QString RecordingPpd()
    {
        return QStringLiteral(
            "*PPD-Adobe: \"4.3\"\n"
            "*FormatVersion: \"4.3\"\n"
            "*FileVersion: \"1.0\"\n"
            "*LanguageVersion: English\n"
            "*LanguageEncoding: ISOLatin1\n"
            "*PCFileName: \"FRXREC.PPD\"\n"
            "*Manufacturer: \"Test\"\n"
            "*Product: \"(Recorder)\"\n"
            "*ModelName: \"Recording printer\"\n"
            "*ShortNickName: \"Recording printer\"\n"
            "*NickName: \"Recording printer\"\n"
            "*PSVersion: \"(3010.000) 0\"\n"
            "*LanguageLevel: \"3\"\n"
            "*ColorDevice: False\n"
            "*DefaultColorSpace: Gray\n"
            "*FileSystem: False\n"
            "*Throughput: \"1\"\n"
            "*LandscapeOrientation: Plus90\n"
            "*TTRasterizer: Type42\n"
            "*OpenUI *PageSize/Media Size: PickOne\n"
            "*OrderDependency: 10 AnySetup *PageSize\n"
            "*DefaultPageSize: A4\n"
            "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
            "*PageSize A5/A5: \"<</PageSize[420 595]>>setpagedevice\"\n"
            "*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
            "*PageSize Card/Index Card: \"<</PageSize[288 432]>>setpagedevice\"\n"
            "*CloseUI: *PageSize\n"
            "*OpenUI *PageRegion/Media Size: PickOne\n"
            "*OrderDependency: 10 AnySetup *PageRegion\n"
            "*DefaultPageRegion: A4\n"
            "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
            "*PageRegion A5/A5: \"<</PageSize[420 595]>>setpagedevice\"\n"
            "*PageRegion Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
            "*PageRegion Card/Index Card: \"<</PageSize[288 432]>>setpagedevice\"\n"
            "*CloseUI: *PageRegion\n"
            "*DefaultImageableArea: A4\n"
            "*ImageableArea A4/A4: \"18 36 577 806\"\n"
            "*ImageableArea A5/A5: \"18 36 402 559\"\n"
            "*ImageableArea Letter/US Letter: \"18 36 594 756\"\n"
            "*ImageableArea Card/Index Card: \"18 36 270 396\"\n"
            "*DefaultPaperDimension: A4\n"
            "*PaperDimension A4/A4: \"595 842\"\n"
            "*PaperDimension A5/A5: \"420 595\"\n"
            "*PaperDimension Letter/US Letter: \"612 792\"\n"
            "*PaperDimension Card/Index Card: \"288 432\"\n"
            "*OpenUI *InputSlot/Paper Source: PickOne\n"
            "*OrderDependency: 20 AnySetup *InputSlot\n"
            "*DefaultInputSlot: Auto\n"
            "*InputSlot Auto/Automatic: \"\"\n"
            "*InputSlot Upper/Upper Tray: \"<</MediaPosition 1>>setpagedevice\"\n"
            "*InputSlot Lower/Lower Tray: \"<</MediaPosition 2>>setpagedevice\"\n"
            "*InputSlot Manual/Manual Feed: \"<</ManualFeed true>>setpagedevice\"\n"
            "*InputSlot Tray5/Tray 5: \"<</MediaPosition 5>>setpagedevice\"\n"
            "*CloseUI: *InputSlot\n"
            "*OpenUI *Duplex/Two-Sided: PickOne\n"
            "*OrderDependency: 30 AnySetup *Duplex\n"
            "*DefaultDuplex: None\n"
            "*Duplex None/Off: \"<</Duplex false>>setpagedevice\"\n"
            "*Duplex DuplexNoTumble/Long Edge: \"<</Duplex true/Tumble false>>setpagedevice\"\n"
            "*Duplex DuplexTumble/Short Edge: \"<</Duplex true/Tumble true>>setpagedevice\"\n"
            "*CloseUI: *Duplex\n"
            "*OpenUI *Resolution/Resolution: PickOne\n"
            "*OrderDependency: 40 AnySetup *Resolution\n"
            "*DefaultResolution: 1200x600dpi\n"
            "*Resolution 600dpi/600 DPI: \"<</HWResolution[600 600]>>setpagedevice\"\n"
            "*Resolution 1200x600dpi/1200 x 600 DPI: \"<</HWResolution[1200 600]>>setpagedevice\"\n"
            "*CloseUI: *Resolution\n"
            "*DefaultFont: Courier\n"
            "*Font Courier: Standard \"(002.004S)\" Standard ROM\n");
    }

    // Owns the temporary folder; replacing or resetting it deletes the folder unless auto-removal
    // was turned off.
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<QProcess> FProcess;
    QString FWhy;
    // Path of the cups-pdf settings file under /etc/cups; empty when none has been written or
    // after Stop removed it.
    QString FPdfConf;
    // CUPS_SERVER as it was before Start, put back by Stop together with FHadOldServer.
    QByteArray FOldServer;
    bool FHadOldServer = false;
};
