// Entry of the window tests: a QApplication (offscreen unless a display is asked for)
// around GoogleTest, so that window tests can use both gtest and QTest helpers.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // What the windows learn about the programmer library's CRC stays out of the user's
    // state folder (a test may point XDG_STATE_HOME elsewhere itself).
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
