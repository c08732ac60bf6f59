/*
 * Runs the real palvin program as a separate process against a test instance and judges it from
 * outside: by its exit code, its log and what it left in the database. runPalvin writes the
 * command file, starts the program and gathers the result, and value looks into the tables through
 * a session of its own. The runs of the test share one folder and one instance and depend on their
 * order, as the second deletes what the first inserted. The expected exit codes are 0 for a clean
 * run, 1 after a failed command, 2 without a log-on and 3 without a command file.
 */
#include "db/oracle.h"
#include "ground/inifile.h"
#include "palvin/shell/dezsettings.h"
#include "support/qtprinters.h"
#include "support/scopedsettings.h"
#include "support/testfiles.h"
#include "support/testinstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using zu::test::TestInstance;

namespace {

struct Finished {
    // Stays -1 when the program had to be killed after the time limit; -2 means that it crashed.
    int exitCode = -1;
    qint64 milliseconds = 0;
    QString log;
};

// Runs palvin with the command file as a service would: no display, settings and instances of the test.
Finished runPalvin(const QTemporaryDir& dir, const QByteArray& commands, const QStringList& more) {
    zu::test::writeFileBytes(dir.filePath("ukazi.txt"), commands);
    QProcess palvin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A platform plugin chosen for the tests would be inherited and would hide that the program
    // needs a display. All other variables are passed on.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    palvin.setProcessEnvironment(env);
    palvin.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer timer;
    timer.start();
    palvin.start(zu::test::binaryPath("palvin"), QStringList{"@" + dir.filePath("ukazi.txt")} << more);
    Finished f;
    if (!palvin.waitForFinished(60000)) {
        palvin.kill();
        // After the kill the process must be waited for, as a QProcess must not be destroyed while
        // it is still running.
        palvin.waitForFinished();
        ADD_FAILURE() << "palvin did not end by itself";
        return f;
    }
    f.exitCode = palvin.exitStatus() == QProcess::NormalExit ? palvin.exitCode() : -2;
    f.milliseconds = timer.elapsed();
    // The log is looked for in the folder of the test, so the caller has to pass that folder as
    // the last parameter; otherwise the log stays empty.
    QFile log(dir.filePath("ARDA_SYS.LOG"));
    if (log.open(QIODevice::ReadOnly)) f.log = QString::fromLocal8Bit(log.readAll());
    return f;
}

// Each call logs on anew and so sees committed data only. Without a row the result is an empty
// string.
QString value(const TestInstance& instance, const QString& sql) {
    auto s = instance.logOn();
    zu::db::TOracleDataSet ds(s.get());
    ds.SQL = QStringList{sql};
    ds.Open();
    return ds.Eof() ? QString() : ds.Fields(0).AsString();
}

} // namespace

TEST(PalvinUnattended, CommandFileRunsHeadlessAndEndsWithItsExitCode) {
    TestInstance instance(TestInstance::standardScripts() << "tests/fixtures/palvin/shell.sql");
    zu::test::ScopedSettingsFile settings;
    QTemporaryDir dir;
    zu::IniFile ini = zu::settingsFile();
    // Stores the password under number 2, the number that CONNECT names in place of a password;
    // number 5 has none. It must be stored before the program starts, which reads it from the
    // settings.
    zu::palvin::setBuiltInPassword(ini, 2, instance.password());
    const QStringList parameters{instance.name(), "NULL", "AB", dir.path() + "/"};

    // The tag A is in the include list "AB", C is not. The commit stands last, so the row can be
    // counted only if the run went on past the failing insert.
    const Finished failing = runPalvin(dir,
                                       "# nočni prenos\n"
                                       "CONNECT zula 2 XXXXXS\n"
                                       "SQL 'insert into zula.cilj (sifra) values ('E2E')'\n"
                                       "SQL 'insert into zula.ni_tabele values (1)'\n"
                                       "/A_REFRESH PALETE\n"
                                       "/C_REFRESH OBR\n"
                                       "REFRESH GRUPE\n"
                                       "SQL 'commit'\n",
                                       parameters);
    EXPECT_EQ(failing.exitCode, 1);
    EXPECT_LT(failing.milliseconds, 30000);
    EXPECT_EQ(value(instance, "select count(*) from zula.cilj where sifra = 'E2E'"), "1")
        << "the run went on after the failing statement";
    EXPECT_TRUE(failing.log.contains("NAPAKA pri izvajanju: insert into zula.ni_tabele values (1)"))
        << failing.log.toStdString();
    EXPECT_TRUE(failing.log.contains("REFRESH PALETE: prenos ni na voljo.")) << failing.log.toStdString();
    EXPECT_TRUE(failing.log.contains("REFRESH GRUPE: prenos ni na voljo.")) << failing.log.toStdString();
    EXPECT_FALSE(failing.log.contains("OBR")) << "a line of another tag";

    const Finished good =
        runPalvin(dir, "CONNECT zula 2 XXXXXS\nSQL 'delete from zula.cilj'\nSQL 'commit'\n", parameters);
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_EQ(value(instance, "select count(*) from zula.cilj"), "0");

    const Finished refused =
        runPalvin(dir, "CONNECT zula 5 XXXXXS\nSQL 'delete from zula.cilj'\n", parameters);
    EXPECT_EQ(refused.exitCode, 2) << "no password: logged, not waited for";
    EXPECT_TRUE(refused.log.contains("NEDOVOLJEN DOSTOP")) << refused.log.toStdString();

    // An empty command file never connects, hence 2 as for a refused log-on.
    EXPECT_EQ(runPalvin(dir, "", {instance.name(), "NULL", "", dir.filePath("ni/")}).exitCode, 2)
        << "a log folder that is created by itself, and no log-on";
    EXPECT_TRUE(QDir(dir.filePath("ni")).exists());
    EXPECT_EQ(QProcess::execute(zu::test::binaryPath("palvin"),
                                {"@" + dir.filePath("ni_datoteke.txt"), "", "", "", dir.path() + "/"}),
              3);
}
