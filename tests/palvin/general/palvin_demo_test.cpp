// The palvin program started unattended, as a service would start it, on the demo's command file: it
// prepares three general tables in a source instance and refreshes them into a target instance.
#include "generaltest.h"
#include "ground/inifile.h"
#include "support/scopedsettings.h"

#include <QElapsedTimer>
#include <QProcess>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

using zu::test::queryRows;
using zu::test::readText;
using zu::test::sourcePath;
using zu::test::TestInstance;

namespace {

// palvin as a service starts it: no display, nobody to answer a window. A file-size limit (bytes) makes
// every write past it fail as on a full disk.
struct Finished {
    // The defaults describe a run that did not end by itself: runPalvin() returns early then and
    // leaves the exit code at -1, which can't be mistaken for success. The tests check ended
    // before they trust the other fields.
    bool ended = false;
    bool crashed = false;
    int exitCode = -1;
    qint64 milliseconds = 0;
};

// timeZone: the clock of the process and of the instances it opens (a POSIX TZ text).
Finished runPalvin(const QStringList& arguments, [[maybe_unused]] qint64 fileSizeLimit = 0,
                   const QString& timeZone = {}) {
    QProcess palvin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A display or platform plugin set for the tests would be inherited and would hide whether the
    // program copes without one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (!timeZone.isEmpty()) env.insert(QStringLiteral("TZ"), timeZone);
    palvin.setProcessEnvironment(env);
    // The program's output goes straight to that of the test, so it shows up beside a failure and
    // no pipe has to be read while waiting.
    palvin.setProcessChannelMode(QProcess::ForwardedChannels);
#ifndef _WIN32
    if (fileSizeLimit > 0)
        palvin.setChildProcessModifier([fileSizeLimit] {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with an error instead
            // Soft and hard limit are the same, so an ordinary process can't raise it again.
            const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
#endif
    QElapsedTimer timer;
    timer.start();
    palvin.start(zu::test::binaryPath(QStringLiteral("palvin")), arguments);
    Finished run;
    // Waits at most a minute. A program still running then, for instance behind a window nobody
    // answers, is killed and waited for, so that no process stays behind to hold the instances
    // open.
    run.ended = palvin.waitForFinished(60000);
    if (!run.ended) {
        palvin.kill();
        palvin.waitForFinished();
        return run;
    }
    run.milliseconds = timer.elapsed();
    run.crashed = palvin.exitStatus() != QProcess::NormalExit;
    run.exitCode = palvin.exitCode();
    return run;
}

// The scripts of a demo instance, with the rows last because they need the tables created before
// them. Source and target differ in that last script alone.
QStringList demoScripts(const char* rows) {
    return {QStringLiteral("resources/zula.sql"), QStringLiteral("resources/arda_util.sql"),
            QStringLiteral("resources/zula_datasets.sql"), QStringLiteral("resources/demo/tables.sql"),
            QString::fromLatin1(rows)};
}

// Runs the demo's command file from start to end and then checks the rows in the target, the
// status table, the log and a result file.
TEST(PalvinGeneral, TheDemoCarriesItsTablesFromSourceToTarget) {
    zu::db::formatSettings().decimalSeparator = u'.';
    zu::test::ScopedSettingsFile settings;
    QTemporaryDir dir;
    // The structure files are copied into the temporary folder because palvin also uses it as its
    // save folder and writes its files there; the resources stay untouched.
    for (const char* name : {"KA100GR0.str", "KA200AR0.str", "KA300EN0.str"})
        QFile::copy(sourcePath(QStringLiteral("resources/demo/") + QString::fromLatin1(name)),
                    QDir(dir.path()).filePath(QString::fromLatin1(name)));
    const TestInstance source(demoScripts("resources/demo/source.sql"), QStringLiteral("demo"));
    const TestInstance target(demoScripts("resources/demo/target.sql"), QStringLiteral("demo"));

    // The arguments are the command file after "@", the source, the target, ALL and the save
    // folder with its closing slash.
    const Finished run =
        runPalvin({QStringLiteral("@") + sourcePath(QStringLiteral("resources/demo/demo.txt")), source.name(),
                   target.name(), QStringLiteral("ALL"), dir.path() + u'/'});
    ASSERT_TRUE(run.ended) << "palvin did not end by itself";
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0);
    // Well below the minute that runPalvin() waits, so a run that ends only after a long stall
    // fails too.
    EXPECT_LT(run.milliseconds, 30000);

    auto session = target.logOn();
    // The outer join keeps VREČKA, which has no group, in the list with an empty group. Three of
    // the eight rows were in the target already: the log below counts 5 inserted and 2 updated,
    // which leaves one as it was.
    EXPECT_EQ(queryRows(*session, QStringLiteral(
                                      "select a.code_200, a.naziv, g.code_100, a.cena, a.zaloga, a.velja_od, "
                                      "length(a.opis) from zula.ka200ar0 a, zula.ka100gr0 g "
                                      "where a.sifra100 = g.sifra100(+) order by a.code_200")),
              (QStringList{"HRUSKA|Hruška viljamovka|SADJE|2.49|0|01.03.2024|0",
                           "JABOLKO|Jabolko zlati delišes|SADJE|1.89|120|01.03.2024|29",
                           "JOGURT|Tekoči jogurt|MLEKO|0.89|200|01.05.2024|287",
                           "KORENJE|Korenje|ZELENJAVA|0.99|-15|15.04.2024 8:30:00|55",
                           "KRUH|Polbeli kruh|KRUH|2.3|35|01.02.2024|0",
                           "SOK|Jabolčni sok|PIJACE|2.15|48|01.06.2024|0",
                           "VODA|Mineralna voda 1,5 l|PIJACE|0.75|600|01.01.2024|0",
                           "VREČKA|Nakupovalna vrečka||0.1|5000||0"}));
    // The query above compares just the length of OPIS. With 287 characters this text is longer
    // than the 254 that a dBASE character field holds, so its content is compared with the source
    // in full.
    EXPECT_EQ(queryRows(*session, QStringLiteral("select opis from zula.ka200ar0 where code_200 = 'JOGURT'")),
              queryRows(*source.logOn(),
                        QStringLiteral("select opis from zula.ka200ar0 where code_200 = 'JOGURT'")));
    // The trailing blanks belong to the values: KODA comes back padded to three characters, as in
    // "L  ".
    EXPECT_EQ(queryRows(*session, QStringLiteral("select koda, naziv from zula.ka300en0 order by koda")),
              (QStringList{"KG |kilogram", "KOS|kos", "L  |liter", "PAK|paket"}));
    // One status row for each refreshed table, and a single row SKS for the system lists together.
    EXPECT_EQ(queryRows(*session,
                        QStringLiteral("select vrstarfs, napakerfs from arda_util.palvin order by vrstarfs")),
              (QStringList{"SKS|N", "ZULA.KA100GR0|N", "ZULA.KA200AR0|N", "ZULA.KA300EN0|N"}));
    // The system lists E% and V%, not the user list EX.
    EXPECT_EQ(queryRows(*session, QStringLiteral("select sifra000, rtrim(kljuc000), opis_000, opis1000 from "
                                                 "zula.kg000ss0 where stat_000 = '1' order by 1, 2")),
              (QStringList{"EM|KG|kilogram|kg", "EM|KOS|kos|kos", "EM|L|liter|l", "VDDV|N|nižja stopnja|9.5",
                           "VDDV|S|splošna stopnja|22"}));
    EXPECT_EQ(queryRows(*session, QStringLiteral("select sifra000, desc_000 from zula.ka000hed order by 1")),
              (QStringList{"EM|Enote mere", "VDDV|Stopnje DDV"}));
    // Nothing after ERR: means that no row failed. INS and UPD count the rows inserted and
    // updated, so KA300EN0 with 2 and 1 leaves one of its four rows as it was.
    const QString log = readText(QDir(dir.path()).filePath(QStringLiteral("ARDA_SYS.LOG")));
    for (const char* line : {"  REFRESH: ZULA  ZULA.KA300EN0  INS:2  UPD:1  ERR:\r\n",
                             "  REFRESH: ZULA  ZULA.KA100GR0  INS:2  UPD:1  ERR:\r\n",
                             "  REFRESH: ZULA  ZULA.KA200AR0  INS:5  UPD:2  ERR:\r\n",
                             "  REFRESH: ZULA  ZULA.KA000HED  INS:1  UPD:1  ERR:\r\n",
                             "  ZULA  ZULA.KG000SS0  INS:3  UPD:1  ERR:\r\n"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << log.toStdString();
    EXPECT_TRUE(
        readText(QDir(dir.path()).filePath(QStringLiteral("rezultati/KA300EN0.rez")))
            .startsWith(QStringLiteral("TABELA :ZULA.KA300EN0\r\nNOVO:  KODA  L  \r\nPOPR:  KODA  KOS\r\n")));
}

// The same demo with both databases reached as Oracle servers: net service names of a tnsnames.ora, served
// through the Oracle client driver by the stand-in client library that the settings name.
TEST(PalvinGeneral, TheDemoRunsThroughTheOracleClientDriver) {
    zu::db::formatSettings().decimalSeparator = u'.';
    zu::test::ScopedSettingsFile settings;
    // Written before palvin starts, since the program takes the folder of the client library from
    // the settings.
    zu::IniFile(settings.path())
        .writeString(QStringLiteral("ORACLE"), QStringLiteral("CLIENT"), QStringLiteral(ZU_STANDIN_DIR));
    QTemporaryDir dir, admin;
    for (const char* name : {"KA100GR0.str", "KA200AR0.str", "KA300EN0.str"})
        QFile::copy(sourcePath(QStringLiteral("resources/demo/") + QString::fromLatin1(name)),
                    QDir(dir.path()).filePath(QString::fromLatin1(name)));
    const TestInstance source(demoScripts("resources/demo/source.sql"), QStringLiteral("demo"));
    const TestInstance target(demoScripts("resources/demo/target.sql"), QStringLiteral("demo"));
    // The service names in the file are the names of the two test instances, so an alias leads to
    // the same database as the direct name in the test above. One entry has an address and the
    // other has none, and both have to be understood.
    QFile tns(admin.filePath(QStringLiteral("tnsnames.ora")));
    ASSERT_TRUE(tns.open(QIODevice::WriteOnly));
    tns.write(QStringLiteral(
                  "SOURCE_SRV = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = localhost)(PORT = 1521))\n"
                  "  (CONNECT_DATA = (SERVICE_NAME = %1)))\n"
                  "TARGET_SRV = (DESCRIPTION = (CONNECT_DATA = (SERVICE_NAME = %2)))\n")
                  .arg(source.name(), target.name())
                  .toUtf8());
    // Closing writes the buffered text out; palvin would otherwise find an empty or partial file.
    tns.close();
    const QByteArray oldAdmin = qgetenv("TNS_ADMIN");
    // runPalvin() copies the environment of this process, so the variable is set here for the
    // length of the run and given its former value afterwards.
    qputenv("TNS_ADMIN", admin.path().toLocal8Bit());
    const Finished run =
        runPalvin({QStringLiteral("@") + sourcePath(QStringLiteral("resources/demo/demo.txt")),
                   QStringLiteral("SOURCE_SRV"), QStringLiteral("TARGET_SRV"), QStringLiteral("ALL"),
                   dir.path() + u'/'});
    qputenv("TNS_ADMIN", oldAdmin);
    ASSERT_TRUE(run.ended) << "palvin did not end by itself";
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0);
    auto session = target.logOn();
    // UNION ALL keeps the three counts as separate rows: 8 articles, 5 groups and 4 units.
    EXPECT_EQ(queryRows(*session, QStringLiteral("select count(*) from zula.ka200ar0 union all "
                                                 "select count(*) from zula.ka100gr0 union all "
                                                 "select count(*) from zula.ka300en0")),
              (QStringList{"8", "5", "4"}));
    EXPECT_EQ(queryRows(*session, QStringLiteral("select opis from zula.ka200ar0 where code_200 = 'JOGURT'")),
              queryRows(*source.logOn(),
                        QStringLiteral("select opis from zula.ka200ar0 where code_200 = 'JOGURT'")));
    EXPECT_EQ(queryRows(*session,
                        QStringLiteral("select vrstarfs, napakerfs from arda_util.palvin order by vrstarfs")),
              (QStringList{"SKS|N", "ZULA.KA100GR0|N", "ZULA.KA200AR0|N", "ZULA.KA300EN0|N"}));
}

// A table with the change time that replication reads, in a source and a target instance, and its
// structure file in the save folder, which is also the replication folder of the settings.
class Replication : public ::testing::Test {
protected:
    // Both source rows were changed a day ago, which is before the first preparation, so a later
    // replication has no reason to take them again. DATUMIPL is missing from the structure file:
    // it is there to select rows in the source and is not carried. ZULA.URA serves the test alone,
    // which records the target's clock in it.
    void SetUp() override {
        const QString table =
            QStringLiteral("CREATE TABLE ZULA.REPL (ID NUMBER(8) NOT NULL, NAZIV VARCHAR2(40), "
                           "DATUMIPL DATE, CONSTRAINT PK_REPL PRIMARY KEY (ID));\n"
                           "CREATE TABLE ZULA.URA (CAS DATE);\n");
        target.run(table);
        source.run(table + QStringLiteral("INSERT INTO ZULA.REPL VALUES (1, 'prvi', SYSDATE - 1);\n"
                                          "INSERT INTO ZULA.REPL VALUES (2, 'drugi', SYSDATE - 1);\n"
                                          "COMMIT;\n"));
        zu::test::writeFileBytes(path(QStringLiteral("REPL.str")),
                                 "TABELA=ZULA.REPL\r\nKLJUC=ID NUMBER\r\nSTRUKTURA\r\n"
                                 "ID,,NUMBER,8,,,,\r\nNAZIV,U,VARCHAR2,40,,,,\r\n");
        zu::test::writeFileBytes(settings.path(), ("[DEZ]\r\nCURR_REPL_SAVE_DIR=" + dir.path() +
                                                   "/\r\nCURR_REPL_DIR_LOG=" + dir.path() + "/\r\n")
                                                      .toUtf8());
    }
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // Writes the commands to a file and runs palvin on it, replacing the commands of the call
    // before. In them XXXXXS connects to the source and XXXXXD to the target. The 0 means no
    // file-size limit.
    Finished run(const QByteArray& commands, const QString& timeZone = {}) {
        zu::test::writeFileBytes(path(QStringLiteral("ukazi.txt")), commands);
        return runPalvin({QStringLiteral("@") + path(QStringLiteral("ukazi.txt")), source.name(),
                          target.name(), QStringLiteral("ALL"), dir.path() + u'/'},
                         0, timeZone);
    }
    QStringList targetRows(const QString& sql) const { return queryRows(*target.logOn(), sql); }

    zu::test::ScopedSettingsFile settings;
    QTemporaryDir dir;
    const TestInstance source{demoScripts("resources/demo/source.sql"), QStringLiteral("demo")};
    const TestInstance target{demoScripts("resources/demo/target.sql"), QStringLiteral("demo")};
};

// A POSIX TZ text for a clock that runs the given seconds ahead of UTC.
QString clockAheadOfUtc(int seconds) {
    // POSIX counts the offset westwards, so a clock ahead of UTC gets a minus sign. For example,
    // 7200 gives "ZUT-2:00" and -12600 gives "ZUT+3:30". The sign is written separately, so hours
    // and minutes are taken from the absolute value; seconds beyond a full minute are dropped.
    const int a = std::abs(seconds);
    return QStringLiteral("ZUT%1%2:%3")
        .arg(seconds > 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(a / 3600)
        .arg((a % 3600) / 60, 2, 10, QChar(u'0'));
}

// Guards the moment from which the next replication counts. If that were the end of the refresh
// instead of the reading of the source, a row changed in between would look old and would never
// reach the target.
TEST_F(Replication, ARowChangedWhileATransferRanIsCarriedByTheNextRun) {
    ASSERT_EQ(run("CONNECT ZULA demo XXXXXS\nPREPARE REPL\n").exitCode, 0);
    // After the preparation read the table, before the refresh ends, someone changes a row.
    source.run(QStringLiteral("UPDATE ZULA.REPL SET NAZIV = 'spremenjen', DATUMIPL = SYSDATE WHERE ID = 2;\n"
                              "COMMIT;\n"));
    // The refresh ends an hour later: here the target's clock runs an hour ahead.
    const int ahead = QDateTime::currentDateTime().offsetFromUtc() + 3600;
    const Finished refresh = run("CONNECT ZULA demo XXXXXD\nREFRESH REPL\n"
                                 "SQL 'insert into zula.ura select sysdate from dual'\nSQL 'commit'\n",
                                 clockAheadOfUtc(ahead));
    ASSERT_EQ(refresh.exitCode, 0);
    const QString targetClock =
        targetRows(QStringLiteral("select to_char(cas, 'DD.MM.YYYY HH24:MI:SS') from zula.ura")).value(0);
    // Proves that the shifted clock really took effect, since the test would otherwise pass
    // without testing anything. The difference should be about 3600 seconds; asking for more than
    // 3000 leaves ten minutes for the run itself.
    ASSERT_GT(QDateTime::currentDateTime().secsTo(
                  QDateTime::fromString(targetClock, QStringLiteral("dd.MM.yyyy HH:mm:ss"))),
              3000)
        << "the target's clock did not run ahead: " << targetClock.toStdString();
    EXPECT_EQ(targetRows(QStringLiteral("select id, naziv from zula.repl order by id")),
              (QStringList{"1|prvi", "2|drugi"}));
    EXPECT_EQ(targetRows(QStringLiteral("select vrstarfs, napakerfs from arda_util.palvin")),
              QStringList{"ZULA.REPL|N"});

    // The next replication run takes the rows changed since the preparation read the source.
    const Finished next =
        run("CONNECT ZULA demo XXXXXD\nREPLIKACIJA\nCONNECT ZULA demo XXXXXS\nPREPARE REPL\n"
            "CONNECT ZULA demo XXXXXD\nREFRESH REPL\n");
    ASSERT_EQ(next.exitCode, 0);
    EXPECT_EQ(targetRows(QStringLiteral("select id, naziv from zula.repl order by id")),
              (QStringList{"1|prvi", "2|spremenjen"}));
    // Row 1 was last changed a day ago. A complete preparation would also have brought the target
    // up to date, so it is the single row in the DBF file that shows the selection by change time.
    EXPECT_EQ(zu::test::readDbf(path(QStringLiteral("REPL"))), QStringList{"*|2|spremenjen"})
        << "only the changed row";
}

#ifndef _WIN32
// A table of about 1.7 MB in the source (its DBF as large), an empty one in the target, and its structure
// file; palvin runs with files limited to 1 MB.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // arg() replaces both places of %1, so row 7 becomes VALUES (7, RPAD('vrstica 7', 200,
        // 'x')). Every name can be worked out from its ID, which the second test uses to recognise
        // damaged rows.
        const QString row =
            QStringLiteral("INSERT INTO ZULA.VELIKA VALUES (%1, RPAD('vrstica %1', 200, 'x'));\n");
        QString script;
        // 8000 rows of a little over 200 bytes come to about 1.7 million bytes, safely past the
        // limit of 1048576 in the DBF file as well as in the target's data.
        for (int id = 1; id <= 8000; ++id)
            script += row.arg(id);
        target.run(table);
        source.run(table + script + QStringLiteral("COMMIT;\n"));
        zu::test::writeFileBytes(path(QStringLiteral("VELIKA.str")),
                                 "TABELA=ZULA.VELIKA\r\nKLJUC=ID NUMBER\r\nSTRUKTURA\r\n"
                                 "ID,,NUMBER,8,,,,\r\nNAZIV,U,VARCHAR2,200,,,,\r\n");
    }
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // The limit applies to each file that palvin writes, whether it is a DBF file or the database
    // file of an instance. 0 switches it off.
    Finished run(const QByteArray& commands, qint64 fileSizeLimit) {
        zu::test::writeFileBytes(path(QStringLiteral("ukazi.txt")), commands);
        return runPalvin({QStringLiteral("@") + path(QStringLiteral("ukazi.txt")), source.name(),
                          target.name(), QStringLiteral("ALL"), dir.path() + u'/'},
                         fileSizeLimit);
    }
    QString log() const { return readText(path(QStringLiteral("ARDA_SYS.LOG"))); }

    const QString table =
        QStringLiteral("CREATE TABLE ZULA.VELIKA (ID NUMBER(8) NOT NULL, NAZIV VARCHAR2(200));\n");
    zu::test::ScopedSettingsFile settings;
    QTemporaryDir dir;
    const TestInstance source{demoScripts("resources/demo/source.sql"), QStringLiteral("demo")};
    const TestInstance target{demoScripts("resources/demo/target.sql"), QStringLiteral("demo")};
    static constexpr qint64 limit = 1 << 20;
};

TEST_F(FullDisk, DuringPreparationTheRunStopsWithTheReasonAndTheDbfStaysSound) {
    // KA300EN0 is the table of the command that follows the failing one. If it is unchanged, the
    // run stopped there and did not carry on with the refresh.
    const QString targetRows = QStringLiteral("select koda, naziv from zula.ka300en0 order by koda");
    const QStringList before = queryRows(*target.logOn(), targetRows);
    // The file of an earlier preparation.
    zu::test::writeDbf(path(QStringLiteral("VELIKA")), {"POPRAVI=C1", "ID=C9", "NAZIV=C200"},
                       {{"*", "1", "prej"}});
    // Kept byte by byte, because a failed preparation must leave the previous file exactly as it
    // was, header included.
    const QByteArray earlier = zu::test::readFileBytes(path(QStringLiteral("VELIKA.DBF")));
    const Finished f =
        run("CONNECT ZULA demo XXXXXS\nPREPARE VELIKA\nCONNECT ZULA demo XXXXXD\nREFRESH KA300EN0\n", limit);
    ASSERT_TRUE(f.ended) << "palvin did not end by itself";
    EXPECT_FALSE(f.crashed);
    EXPECT_EQ(f.exitCode, 2);
    // The log has to name the command, the kind of error and the system's own reason. EFBIG is
    // what a write past the file-size limit returns once its signal is ignored; a disk that is
    // really full would report another code.
    EXPECT_TRUE(log().contains(QStringLiteral("PREPARE VELIKA")) &&
                log().contains(QStringLiteral("WRITE ERROR")) &&
                log().contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << log().toStdString();
    EXPECT_EQ(queryRows(*target.logOn(), targetRows), before); // the run went no further
    // The earlier file is as it was, and the half-written new one is gone.
    EXPECT_EQ(zu::test::readFileBytes(path(QStringLiteral("VELIKA.DBF"))), earlier);
    // Looks for memo files as well as DBF files, so a leftover under a temporary name with either
    // ending would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.DBF"), QStringLiteral("*.DBT")}, QDir::Files),
              QStringList{"VELIKA.DBF"});
}

TEST_F(FullDisk, DuringARefreshTheRowsCommittedBeforeItStayWhole) {
    // Prepared without a limit, so that the complete DBF file exists. The limit of the next run
    // governs writing only: palvin can still read the large file, and it is the growing target
    // database that fails.
    ASSERT_EQ(run("CONNECT ZULA demo XXXXXS\nPREPARE VELIKA\n", 0).exitCode, 0);
    const Finished f = run("CONNECT ZULA demo XXXXXD\nREFRESH VELIKA\n", limit);
    ASSERT_TRUE(f.ended) << "palvin did not end by itself";
    EXPECT_FALSE(f.crashed);
    EXPECT_NE(f.exitCode, 0);
    // ORA-01114 is Oracle's error for a failed write of a block to a database file, so the log
    // shows the cause and not just that the refresh ended early.
    EXPECT_TRUE(log().contains(QStringLiteral("ORA-01114"))) << log().toStdString();
    const auto session = target.logOn();
    // The sum counts the rows whose NAZIV equals the text that SetUp() built for their ID. A cut
    // or damaged name adds 0, and the sum then falls below the count.
    const QStringList counts =
        queryRows(*session, QStringLiteral(
                                "select count(*), sum(decode(naziv, rpad('vrstica ' || id, 200, 'x'), 1, 0)) "
                                "from zula.velika"));
    ASSERT_EQ(counts.size(), 1);
    const QStringList cells = counts[0].split(u'|');
    // More than none and fewer than all: the refresh commits in portions, and the failure came
    // after at least one of them. With no rows at all, the comparison of the two numbers would say
    // nothing.
    EXPECT_GT(cells[0].toInt(), 0);
    EXPECT_LT(cells[0].toInt(), 8000);
    EXPECT_EQ(cells[1], cells[0]) << "every committed row arrived whole";
}
#endif

} // namespace
