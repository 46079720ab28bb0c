// The certificate program's entry point.
#include <QApplication>

#include "frxFonts.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    frxRegisterApplicationFonts();
    return 0;
}
