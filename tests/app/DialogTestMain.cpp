// Dialog tests: GoogleTest inside a QApplication on the offscreen platform.
#include "app/PostInforEvent.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    SetWindowSystem(&QtWindowSystem());
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    SetWindowSystem(nullptr);
    return result;
}
