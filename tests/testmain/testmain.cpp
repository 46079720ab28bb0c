// Shared entry point of every test program: a QApplication on the offscreen
// platform (unless the caller chose another), the application fonts, then
// GoogleTest.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/frxFonts.h"

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    frxRegisterApplicationFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
