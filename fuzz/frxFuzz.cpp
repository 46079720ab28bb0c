/*
 * Sets up, once per process, what the fuzz targets need: an offscreen application when none
 * exists, its fonts, the report classes and prompts that refuse without a word. In replay builds
 * it also keeps the list of targets that register themselves by name.
 */
#include "fuzz/frxFuzz.h"

#include <QApplication>

#include "platform/frxFonts.h"
#include "platform/frxPrompts.h"
#include "report/frxRegistration.h"

namespace {

// Whatever a loader would ask, the answer is "no", and nothing is printed.
class TQuietPrompts : public TfrxPrompts
{
public:
    TfrxMsgButton MessageBox(QWidget *, const QString &, const QString &, TfrxMsgIcon, TfrxMsgButtons buttons,
                             TfrxMsgButton) override
    {
        // Picks the first of No, Cancel, Abort and OK that the box offers, so a Yes/No box answers
        // No.
        for (TfrxMsgButton b : {mbNo, mbCancel, mbAbort, mbOK})
            if (buttons & b)
                return b;
        return mbOK;
    }
    bool OpenFileDialog(QWidget *, const TfrxFileDialogOptions &, QString &) override { return false; }
    bool SaveFileDialog(QWidget *, const TfrxFileDialogOptions &, QString &) override { return false; }
    bool PasswordDialog(QWidget *, const QString &, const QString &, const QString &, const QString &,
                        QString &) override
    {
        return false;
    }
};

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

void frxFuzzInit()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Silences Qt's log output, with or without an existing application.
    qInstallMessageHandler(quiet);
    if (!QCoreApplication::instance()) {
        // Set before the application is built, so that no display is needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "frx-fuzz";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives as long as the process
        frxRegisterApplicationFonts();
    }
    frxRegisterReportClasses();
    static TQuietPrompts prompts;
    frxSetPrompts(&prompts);
}

#ifndef FRX_FUZZ_LIBFUZZER
namespace {
QList<TfrxFuzzTargetInfo> &registry()
{
    // A function-local static, so registrations run by static constructors in other files find the
    // list already built, whatever their order.
    static QList<TfrxFuzzTargetInfo> list;
    return list;
}
} // namespace

TfrxFuzzRegistration::TfrxFuzzRegistration(const char *Name, TfrxFuzzFunction Function)
{
    registry().append({QString::fromLatin1(Name), Function});
}

const QList<TfrxFuzzTargetInfo> &frxFuzzTargets()
{
    return registry();
}
#endif
