/*
 * Runs command files through CommandRunner and checks the exit code, the failure count, the log
 * text and the rows left in the database. The fixture writes the command file into a temporary
 * folder, builds a DezContext from the call parameters and hands both to the runner, while stub
 * transfers in the DatasetRegistry only note what they were asked for. Saved passwords and
 * registry entries must be in place before the run starts, because the runner works through the
 * whole list in one call. The context, the registry and the list of log-ons are fixture members,
 * so a test can still examine them after the run.
 */
#include "db/oracle.h"
#include "ground/codepage.h"
#include "ground/inifile.h"
#include "palvin/shell/commandrunner.h"
#include "palvin/shell/dezcontext.h"
#include "support/qtprinters.h"
#include "support/testfiles.h"
#include "support/testinstance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace zu::palvin;
using zu::test::TestInstance;

namespace {

// An unattended run of a command file in a temporary folder (settings, command file, save and log folder).
class Run : public ::testing::Test {
protected:
    // Set before the test body, so that passwords a test stores through zu::settingsFile() land in
    // the temporary folder and the context built later finds them there.
    Run() { qputenv("ZURODUD_INI", QDir(dir.path()).filePath("ZURODUD.INI").toLocal8Bit()); }

    // Takes at most three parameters: the command file goes in front and empty texts fill up to
    // four, so that the folder is the fifth. {"NULL", name} becomes @ukazi.txt, NULL, name, an
    // empty text and the folder.
    RunOutcome run(const QByteArray& commands, QStringList parameters) {
        zu::test::writeFileBytes(dir.filePath("ukazi.txt"), commands);
        parameters.insert(0, "@" + dir.filePath("ukazi.txt"));
        while (parameters.size() < 4)
            parameters << QString();
        parameters << dir.path() + "/";
        // A second run() in one test gets a new context, but logOns and the log file carry over
        // from the first.
        context = std::make_unique<DezContext>(CallParameters(parameters));
        // The attempt is noted before the real log-on is tried, so logOns also holds the ones that
        // failed.
        CommandRunner runner(*context, registry,
                             [this](const QString& u, const QString& p, const QString& d) {
                                 logOns << u + "@" + d;
                                 return context->logOnAtOnce(u, p, d);
                             });
        // Has to stay alive until runUnattended() returns, hence a named local and not a
        // temporary.
        RunLog::UnattendedScope unattended(context->log);
        return runner.runUnattended();
    }
    QString log() const {
        return zu::CodePage().decode(zu::test::readFileBytes(dir.filePath("ARDA_SYS.LOG")));
    }
    // First column of the first row, or an empty text when there is no row. The query runs in a
    // session of its own, so it sees only what the run has committed.
    QString value(const TestInstance& instance, const QString& sql) {
        auto s = instance.logOn();
        zu::db::TOracleDataSet ds(s.get());
        ds.SQL = QStringList{sql};
        ds.Open();
        return ds.Eof() ? QString() : ds.Fields(0).AsString();
    }

    QTemporaryDir dir;
    DatasetRegistry registry;
    std::unique_ptr<DezContext> context;
    QStringList logOns;
};

} // namespace

TEST_F(Run, ACommandFileGoesOnAfterFailuresAndReportsThem) {
    TestInstance instance(TestInstance::standardScripts() << "tests/fixtures/palvin/shell.sql");
    zu::IniFile ini = zu::settingsFile();
    // Stored under number 2, which is the "2" that stands in place of the password in CONNECT zula
    // 2 XXXXXS.
    setBuiltInPassword(ini, 2, instance.password());
    QStringList items;
    // PARAM gets a transfer of its own. KA100 and KA200 have none and fall to the general one set
    // below, which does not serve SKS: that name is reported as not available.
    registry.add("PARAM",
                 [&](DezContext& c, const DatasetItem& i) {
                     items << "PARAM[" + i.path + "]" + (c.flags.pAutomatika ? "auto" : "");
                     return TransferResult{};
                 },
                 {});
    registry.setGeneral(
        [&](DezContext&, const DatasetItem& i) {
            // The 3 is the number of errors inside the transfer. It shows in the log as "napak:
            // 3", yet the item adds just one to the failures of the run.
            items << i.name;
            return TransferResult{true, i.name == "KA200" ? 3 : 0};
        },
        [&](DezContext&, const DatasetItem& i) {
            items << "prepare " + i.name + "[" + i.filter + "]";
            return TransferResult{};
        });
    // XXXXXS takes the first call parameter. The tags are compared with the third one, AB: the /B_
    // line runs and the /C_ line does not. The SQL text lies between the outermost quotes, so the
    // quotes around A stay part of the statement.
    const RunOutcome outcome = run("# nočni prenos\r\n"
                                   "CONNECT zula 2 XXXXXS\r\n"
                                   "SQL 'insert into zula.cilj (sifra) values ('A')'\r\n"
                                   "SQL 'insert into zula.ni_tabele values (1)'\r\n"
                                   "REFRESH PARAM, SKS ,KA100,KA200\r\n"
                                   "/B_REFRESH param /Pot/Do/\r\n"
                                   "/C_REFRESH ka300\r\n"
                                   "PREPARE KA100 \"a = 1\"\r\n"
                                   "SQL 'commit'\r\n"
                                   "FRISH X\r\n",
                                   {instance.name(), "NULL", "AB"});
    EXPECT_EQ(outcome.exitCode(), 1);
    EXPECT_EQ(outcome.failures, 3) << "the failing SQL, SKS not available, KA200 with errors";
    EXPECT_EQ(logOns, QStringList{"ZULA@" + instance.name()});
    // PARAM comes twice, the second time from the /B_ line with its path and although written in
    // lower case. KA300 is missing because its tag C is not in AB. "auto" shows that pAutomatika
    // is set while the list runs.
    EXPECT_EQ(items,
              (QStringList{"PARAM[]auto", "KA100", "KA200", "PARAM[/Pot/Do/]auto", "prepare KA100[a = 1]"}));
    // Counted in another session, so the 1 also proves that the commit after the failed statements
    // was carried out.
    EXPECT_EQ(value(instance, "select count(*) from zula.cilj where sifra = 'A'"), "1");
    const QString text = log();
    EXPECT_TRUE(text.contains("NAPAKA pri izvajanju: insert into zula.ni_tabele values (1) ORA-00942"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("REFRESH SKS: prenos ni na voljo.")) << text.toStdString();
    EXPECT_TRUE(text.contains("REFRESH KA200: napak: 3.")) << text.toStdString();
    EXPECT_TRUE(text.contains("Neznan ukaz: FRISH")) << text.toStdString();
}

TEST_F(Run, AFailedConnectEndsTheRun) {
    TestInstance instance(TestInstance::standardScripts() << "tests/fixtures/palvin/shell.sql");
    // XXXXXD takes the second call parameter, so the database is known and only the password is
    // wrong. A failed log-on gives exit code 2, where failures inside the list give 1.
    const RunOutcome outcome =
        run("CONNECT zula napacno XXXXXD\r\nSQL 'insert into zula.cilj (sifra) values ('B')'\r\n",
            {"NULL", instance.name()});
    EXPECT_EQ(outcome.exitCode(), 2);
    EXPECT_EQ(value(instance, "select count(*) from zula.cilj"), "0") << "nothing after the failed CONNECT";
    EXPECT_TRUE(log().contains("NEDOVOLJEN DOSTOP")) << log().toStdString();

    // A placeholder without its database does not fall back to the database of the last log-on.
    EXPECT_EQ(run("CONNECT zula test XXXXXS\r\n", {"NULL", instance.name()}).exitCode(), 2);
    EXPECT_TRUE(log().contains("CONNECT: za XXXXXS ni podane baze")) << log().toStdString();
    // The single entry is from the first run; the second one stopped before it reached the log-on
    // callback.
    EXPECT_TRUE(logOns.size() == 1) << "no log-on was tried";
}

TEST_F(Run, AnUnreadableCommandFileRunsNothing) {
    // Built by hand because run() would write the command file, and here it has to be absent. No
    // database is needed: the run ends with exit code 3 before a CONNECT could be read.
    context = std::make_unique<DezContext>(
        CallParameters(QStringList{"@" + dir.filePath("ni.txt"), "", "", "", dir.path() + "/"}));
    CommandRunner runner(*context, registry, [](auto&&...) { return false; });
    RunLog::UnattendedScope unattended(context->log);
    EXPECT_EQ(runner.runUnattended().exitCode(), 3);
    EXPECT_TRUE(log().contains("ni.txt")) << log().toStdString();
}

TEST_F(Run, MultiInstallationRunsTheListPerInstallation) {
    TestInstance instance(TestInstance::standardScripts());
    // Both users own a table T with the same name, so an unqualified insert shows in which schema
    // the list was running.
    instance.run("CREATE USER ZULA_1 IDENTIFIED BY z1;\nCREATE USER ZULA_2 IDENTIFIED BY z2;\n"
                 "GRANT CONNECT, ZDR TO ZULA_1, ZULA_2;\n"
                 "CREATE TABLE ZULA_1.T (A NUMBER);\nCREATE TABLE ZULA_2.T (A NUMBER);\n"
                 "GRANT SELECT ON ZULA_2.T TO ZULA;\n"); // the check below reads it as ZULA
    QStringList seen;
    registry.setGeneral(
        [&](DezContext& c, const DatasetItem& i) {
            // Notes the schema put in place of zula and the log file in use at the moment of the
            // transfer; both have to change with the installation.
            seen << c.scope.zamenjave("from zula." + i.name) + " " +
                        QDir(c.folders.currDirLog).relativeFilePath(c.log.logFile());
            return TransferResult{};
        },
        {});
    // The user, password and database of this CONNECT are not the ones used: in multi-installation
    // mode each pass logs on with the values of its installation, as logOns shows below.
    zu::test::writeFileBytes(dir.filePath("ukazi.txt"),
                             "CONNECT ZULA x ORA\nREFRESH T\nSQL 'insert into t values (1)'\nSQL 'commit'\n");
    context = std::make_unique<DezContext>(
        CallParameters(QStringList{"@" + dir.filePath("ukazi.txt"), "", "", "", dir.path() + "/"}));
    // Mode and list are set directly in the context and must be there before runUnattended(),
    // which goes through the list of commands once per installation.
    context->scope.currMoreInstall = true;
    context->scope.installations = {{"ZULA_1", "z1", "RARIVE_1", "r1", instance.name(), 1, ""},
                                    {"ZULA_2", "z2", "RARIVE_2", "r2", instance.name(), 2, ""}};
    CommandRunner runner(*context, registry, [this](const QString& u, const QString& p, const QString& d) {
        logOns << u;
        return context->logOnAtOnce(u, p, d);
    });
    RunLog::UnattendedScope unattended(context->log);
    EXPECT_EQ(runner.runUnattended().exitCode(), 0);
    EXPECT_EQ(logOns, (QStringList{"ZULA_1", "ZULA_2"}));
    EXPECT_EQ(seen, (QStringList{"from ZULA_1.T DEZ_ZULA_1.LOG", "from ZULA_2.T DEZ_ZULA_2.LOG"}));
    // One row and not two: the insert of the first pass went to ZULA_1.T.
    EXPECT_EQ(value(instance, "select count(*) from zula_2.t"), "1");
}

// LARGERB puts the large rollback segment on line for the transfers of the list and the end of the list
// puts it back off line, also when nothing asked for it.
TEST_F(Run, TheLargeRollbackSegmentServesTheListAndGoesOffLineAtItsEnd) {
    TestInstance instance(TestInstance::standardScripts());
    zu::IniFile ini = zu::settingsFile();
    setBuiltInPassword(ini, 2, instance.password());
    // Asks the database itself through a separate SYS session, so the answer does not depend on
    // the flag kept in the context.
    auto status = [&] {
        auto sys = instance.logOn("SYS");
        zu::db::TOracleDataSet ds(sys.get());
        ds.SQL = QStringList{"select status from dba_rollback_segs where segment_name = 'LARGERB'"};
        ds.Open();
        return ds.Fields(0).AsString();
    };
    QStringList seen;
    registry.add("PARAM",
                 [&](DezContext& c, const DatasetItem&) {
                     // Read inside the transfer, the only moment at which the segment is expected
                     // on line. The database state and the flag are noted together because they
                     // must agree.
                     seen << status() + (c.connection.largeRBOnline ? "/on" : "/off");
                     return TransferResult{};
                 },
                 {});
    const RunOutcome outcome =
        run("CONNECT zula 2 XXXXXS\r\nLARGERB ON\r\nREFRESH PARAM\r\n", {instance.name(), "NULL"});
    EXPECT_EQ(outcome.exitCode(), 0) << log().toStdString();
    EXPECT_EQ(seen, QStringList{"ONLINE/on"});
    // The command list has no LARGERB OFF, so it is the end of the list that resets both the
    // segment and the flag.
    EXPECT_EQ(status(), "OFFLINE");
    EXPECT_FALSE(context->connection.largeRBOnline);
}

// A nightly log tells a wrong password, an unknown database and one that cannot be opened apart: the
// server's reason follows "NEDOVOLJEN DOSTOP" on the next line.
TEST_F(Run, AFailedLogOnLogsTheServersReason) {
    TestInstance instance(TestInstance::standardScripts());
    // A file of one repeated byte gives a database that is found by its name but cannot be opened,
    // which is a different server error from an unknown name.
    zu::test::writeFileBytes(QDir(TestInstance::folder()).filePath("POKVARJENA.zdb"),
                             QByteArray(8192, '\x5a'));
    const struct {
        QString database;
        const char* password;
        const char* reason;
    } cases[] = {
        {instance.name(), "napacno", "ORA-01017"},
        {"NI_TAKE_BAZE", "test", "ORA-12154"},
        {"POKVARJENA", "test", "ORA-01034"},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty log; otherwise the search below could stop at the denial
        // of the case before.
        QFile::remove(dir.filePath("ARDA_SYS.LOG"));
        const RunOutcome outcome =
            run("CONNECT zula " + QByteArray(c.password) + " XXXXXS\r\n", {c.database, "NULL"});
        EXPECT_EQ(outcome.exitCode(), 2) << c.reason;
        const QStringList lines = log().split("\r\n");
        // Only the end of the line is compared, so whatever the log puts in front of the text does
        // not matter.
        const auto denied = std::find_if(lines.begin(), lines.end(),
                                         [](const QString& l) { return l.endsWith("  NEDOVOLJEN DOSTOP"); });
        // Both checks must stop the test, because the line after the denial is read through the
        // iterator below.
        ASSERT_NE(denied, lines.end()) << log().toStdString();
        ASSERT_NE(denied + 1, lines.end()) << log().toStdString();
        EXPECT_TRUE(denied[1].contains(QString::fromUtf8(c.reason))) << log().toStdString();
    }
}

// A line cut by the length limits would run as another command (a weaker condition, a list without its
// end), and a line with an empty tag would run in every run: none of them runs, each is reported and
// counted, and the list goes on.
TEST_F(Run, CutAndUntaggedLinesNeverRun) {
    TestInstance instance(TestInstance::standardScripts() << "tests/fixtures/palvin/shell.sql");
    instance.run("INSERT INTO ZULA.CILJ (SIFRA) VALUES ('A');\nINSERT INTO ZULA.CILJ (SIFRA) VALUES ('B');\n"
                 "INSERT INTO ZULA.CILJ (SIFRA) VALUES ('KEEP');\nCOMMIT;\n");
    zu::IniFile ini = zu::settingsFile();
    setBuiltInPassword(ini, 2, instance.password());
    QStringList items;
    registry.setGeneral(
        [&](DezContext&, const DatasetItem& i) {
            items << i.name;
            return TransferResult{};
        },
        {});
    // Cut after 500 characters the statement would still run: without its last condition.
    const QByteArray weaker = "'delete from zula.cilj where sifra <> 'KEEP'";
    // "SQL " has 4 characters and the padded part 499, so the last condition begins at character
    // 504. A cut at 500 would leave a complete delete that removes both A and B.
    const QByteArray statement =
        "SQL " + weaker + QByteArray(499 - weaker.size(), ' ') + "and sifra = 'B''\r\n";
    // The names after T0 take 9 x 3 + 21 x 4 = 111 characters, over the limit of 100 for the list,
    // while the whole line has 121 and stays far below 500.
    QByteArray longList = "REFRESH T0";
    for (int i = 1; i <= 30; ++i)
        longList += ",T" + QByteArray::number(i);
    const RunOutcome outcome =
        run("CONNECT zula 2 XXXXXS\r\n" + statement + "/_SQL 'delete from zula.cilj'\r\n" + longList +
                "\r\n"
                "SQL 'alter user nihce identified by tajno123'\r\n"
                "/_SQL 'alter user zula identified by tajno456'\r\n"
                "REFRESH KRATEK\r\n",
            {instance.name(), "NULL", "AB"});
    EXPECT_EQ(outcome.exitCode(), 1);
    // The long statement, the two lines with an empty tag, the long list and the alter user for a
    // user that does not exist.
    EXPECT_EQ(outcome.failures, 5);
    EXPECT_EQ(value(instance, "select count(*) from zula.cilj"), "3") << "no statement ran";
    EXPECT_EQ(items, QStringList{"KRATEK"}) << "nothing of the cut list ran; the list went on";
    const QString text = log();
    EXPECT_TRUE(text.contains("Ukaz ni izveden, vrstica je daljša od 500 znakov: SQL 'delete from"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Ukaz ni izveden, pogojna vrstica nima oznake: /_SQL 'delete from zula.cilj'"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("REFRESH: seznam je za prvim imenom daljši od 100 znakov; ukaz ni izveden"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("NAPAKA pri izvajanju: alter user nihce identified by")) << text.toStdString();
    // Covers both ways into the log: a statement that failed in the database and a line that was
    // refused before it ran.
    EXPECT_FALSE(text.contains("tajno")) << "passwords stay out of the log";
}

// The log-on only asks whether ARDA_UTIL.PALVIN is there: it reads none of its rows.
TEST_F(Run, TheBookkeepingProbeReadsNoRows) {
    TestInstance instance(TestInstance::standardScripts());
    QString rows;
    // Enough rows that a probe reading the table would be noticed through rowsFetched.
    for (int i = 0; i < 300; ++i)
        rows +=
            QStringLiteral("INSERT INTO ARDA_UTIL.PALVIN VALUES (SYSDATE, 'ZULA', 'T%1', 'N', 1);\n").arg(i);
    instance.run(rows + "COMMIT;\n");
    context = std::make_unique<DezContext>(CallParameters(QStringList{"@x", "", "", "", dir.path() + "/"}));
    int fetched = 0;
    // Connected before the log-on, since the probe runs inside logOnAtOnce(). The signal gives the
    // first and last row of a block, so rows 0 to 24 would add 25.
    QObject::connect(&context->record.quPALVIN(), &zu::db::TOracleDataSet::rowsFetched,
                     [&fetched](int first, int last) { fetched += last - first + 1; });
    ASSERT_TRUE(context->logOnAtOnce("ZULA", instance.password(), instance.name()));
    // Shows that the probe did run and found the table; without it the zero below would prove
    // nothing.
    EXPECT_TRUE(context->record.p_dezShrani);
    EXPECT_EQ(fetched, 0);
}
