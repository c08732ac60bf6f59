/*
 * Checks the run log's parts: choosing the file name, appending lines, laying out the summary and
 * timing the run. Files go to a temporary folder, and dates are passed in, so the results do not
 * depend on the current time.
 */
#include "palvin/shell/runlog.h"
#include "support/qtprinters.h"
#include "support/testfiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zu::palvin;

TEST(RunLog, FileNamesAndAppending) {
    // Without several installations the schema plays no part in the name.
    EXPECT_EQ(logFileName(false, "ZULA"), "ARDA_SYS.LOG");
    EXPECT_EQ(logFileName(true, "ZULA_7"), "DEZ_ZULA_7.LOG");
    QTemporaryDir dir;
    // The separator is added when the folder comes without one.
    EXPECT_EQ(logFilePath(dir.path(), false, "ZULA"), dir.path() + "/ARDA_SYS.LOG");

    const QString path = logFilePath(dir.path() + "/", true, "ZULA_7");
    ASSERT_TRUE(appendLogLines(path, {"prva", "Šifrant"}));
    ASSERT_TRUE(appendLogLines(path, {"tretja"}));
    // The second call adds to the first. Lines end in CR LF, and Š is the single byte 0x8A, as in
    // Windows-1250, not UTF-8.
    EXPECT_EQ(zu::test::readFileBytes(path), QByteArray("prva\r\n\x8A"
                                                        "ifrant\r\ntretja\r\n"));
    EXPECT_FALSE(appendLogLines(dir.path(), {"x"})) << "a folder cannot take lines";
    EXPECT_FALSE(appendLogLines(dir.filePath("missing/ARDA_SYS.LOG"), {"x"}));
}

TEST(RunLog, SummaryLineFormat) {
    const QStringList lines = summaryLines(QDate(2024, 3, 5), "ZULA",
                                           {{"SKS_GLAVA", "3", "12", "0"}, {"SKS_POSTAVKE", "", "1", "2"}});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "05.03.2024  REFRESH: ZULA  SKS_GLAVA  INS:3  UPD:12  ERR:0");
    // The 21 blanks are as long as the date and "REFRESH: " above, so the schema names line up.
    EXPECT_EQ(lines[1], QString(21, u' ') + "ZULA  SKS_POSTAVKE  INS:  UPD:1  ERR:2");
    EXPECT_EQ(summaryLines(QDate(2024, 3, 5), "ZULA", {{"KA100GR0", "", "", ""}}, true),
              QStringList{"05.03.2024  REFRESH: ZULA  KA100GR0  INS:  UPD:  ERR:  SAMO PREVERJANJE"});
}

TEST(RunLog, ClockAcrossMidnightAndDays) {
    RunClock clock;
    const QDateTime start(QDate(2024, 3, 5), QTime(23, 59, 30));
    clock.uraStart(start);
    // 30 seconds before midnight plus 40 after give 70; the 999 milliseconds are dropped.
    EXPECT_EQ(clock.uraKonec(QDateTime(QDate(2024, 3, 6), QTime(0, 0, 40, 999))), 70);
    EXPECT_EQ(clock.uraKonec(start.addSecs(25 * 3600)), 25 * 3600) << "whole days count";
    // Earlier readings do not move the start.
    EXPECT_EQ(clock.uraKonec(start), 0);
}
