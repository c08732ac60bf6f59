/*
 * Starts the helper zu_probe through runProcessAndWait and checks the exit code, the error for a
 * program that cannot start, and how the wait treats the calling thread. The helper's first
 * argument is the code it exits with.
 */
#include "ground/error.h"
#include "ground/exec.h"
#include "support/testfiles.h"

#include <QElapsedTimer>
#include <QTimer>
#include <ctime>
#include <gtest/gtest.h>

using zu::runProcessAndWait;

TEST(RunProcessAndWait, ReturnsTheExitCode) {
    const QString probe = zu::test::binaryPath(QStringLiteral("zu_probe"));
    EXPECT_EQ(runProcessAndWait(QStringList{probe, "3"}), 3);
    EXPECT_EQ(runProcessAndWait(QStringList{probe, "0"}), 0);
    // The single-string form is split into arguments, and the quotes keep a path with spaces
    // whole.
    EXPECT_EQ(runProcessAndWait(u'"' + probe + QStringLiteral("\" 7")), 7);
}

TEST(RunProcessAndWait, MissingProgramRaisesTheMessage) {
    try {
        runProcessAndWait(QStringList{"/nonexistent/tkprof80", "x.trc"});
        FAIL() << "no exception";
    } catch (const zu::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ne morem štartati procesa."));
    }
    EXPECT_THROW(runProcessAndWait(QStringList{}), zu::Error);
}

// The windows keep working while the program runs, and the wait does not keep a processor busy.
TEST(RunProcessAndWait, StaysResponsiveWithoutSpinning) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // Ticks arrive only if the wait runs the event loop. About 30 fit into 600 ms; asking for 5
    // allows for a slow machine.
    timer.start(20);
    const std::clock_t cpuBefore = std::clock();
    QElapsedTimer wall;
    wall.start();
    EXPECT_EQ(runProcessAndWait(QStringList{zu::test::binaryPath(QStringLiteral("zu_probe")), "0", "600"}),
              0);
    const double cpuSeconds = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    EXPECT_GE(wall.elapsed(), 550);
    EXPECT_GE(ticks, 5);
    // A wait that spun for the 600 ms would use about 0.6 s of processor time.
    EXPECT_LT(cpuSeconds, 0.25);
}
