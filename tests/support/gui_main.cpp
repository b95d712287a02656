// Test main for tests that drive real widgets: a QApplication on the offscreen
// platform, set up as the program sets itself up.
#include "toolkit/toolkit.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    toolkit::InitApplication(app);
    return RUN_ALL_TESTS();
}
