/*
 * Runs the tests under one QApplication, built after GoogleTest has taken its own flags out of the
 * argument list.
 */
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Windows in tests never reach a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("ZURODUD test"));
    return RUN_ALL_TESTS();
}
