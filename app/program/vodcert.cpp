// The certificate program's entry point.
#include <QApplication>
#include <QLocale>

#include "app/main.h"
#include "platform/frxFonts.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vodcert"));
    frxRegisterApplicationFonts();
    // The program speaks Russian; with no regional settings at all (the "C"
    // locale) its dates follow the Russian conventions.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    TfmMain window; // also creates the sample window
    window.show();
    return app.exec();
}
