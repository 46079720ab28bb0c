// The certificate program's entry point.
#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QTranslator>

#include "app/main.h"
#include "app/translations.h"
#include "platform/frxFonts.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vodcert"));
    // The desktop entry and the icon the package installs.
    QGuiApplication::setDesktopFileName(QStringLiteral("vodcert"));
    Q_INIT_RESOURCE(vodcert);
    QIcon icon;
    for (int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/vodcert/icon-%1.png").arg(size));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vodcert"), icon));
    frxRegisterApplicationFonts();
    // The program speaks Russian; with no regional settings at all (the "C"
    // locale) its dates follow the Russian conventions.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The toolkit's dialogs speak the system's language when it is Russian
    // (or unset, as above); otherwise they stay in the toolkit's English.
    if (QTranslator *translator = vodQtTranslator(QLocale(), &app))
        QApplication::installTranslator(translator);

    TfmMain window; // also creates the sample window
    window.show();
    return app.exec();
}
