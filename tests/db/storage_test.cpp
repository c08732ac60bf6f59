// Tablespaces and data files on a real instance: each data file is a file on the disk that holds its tables,
// fills up, grows, goes off line and read only, and the storage views follow it.
#include "db/dbtest.h"
#include "support/testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace zu::db;
using zu::test::errorOf;
using zu::test::execute;
using zu::test::failure;
using zu::test::queryRows;
using zu::test::TestInstance;

namespace {

// Gives the first row of a query as text. An empty result comes back as "<no row>", so a
// comparison tells it apart from a row holding an empty value. Callers that turn the text into a
// number get 0 for it, because toLongLong and toInt return 0 for text that is no number.
QString one(TOracleSession& s, const QString& sql) {
    const QStringList rows = queryRows(s, sql);
    return rows.isEmpty() ? QStringLiteral("<no row>") : rows.front();
}

// Resolves a name against the folder of the test instances, which is where a relative name such as
// 'fill01.dbf' in a DATAFILE clause ends up. The path has Qt's forward slashes, so a value
// compared with a FILE_NAME or NAME column goes through QDir::toNativeSeparators first.
QString dataFile(const QString& name) {
    return QDir(TestInstance::folder()).absoluteFilePath(name);
}

// Another program with one session, driven line by line.
class Probe {
public:
    // Starts the program with instance, user and password, then blocks until its READY line
    // arrives. Standard error stays on its own channel, so a diagnostic cannot slip in among the
    // protocol lines. A failed start is only an EXPECT, which does not stop the constructor: later
    // asks then answer with an empty line.
    Probe(const TestInstance& db, const QString& user) {
        m_p.setProcessChannelMode(QProcess::SeparateChannels);
        m_p.start(zu::test::binaryPath(QStringLiteral("db_session_probe")), {db.name(), user, db.password()});
        const QString ready = line();
        EXPECT_TRUE(ready.startsWith(QLatin1String("READY "))) << ready.toStdString();
    }
    // A program that still runs is asked to exit, which lets it end its session itself, and is
    // killed only after ten seconds. After crash() the state is no longer Running, so nothing is
    // written to a dead process.
    ~Probe() {
        if (m_p.state() == QProcess::Running) {
            m_p.write("EXIT\n");
            if (!m_p.waitForFinished(10000)) m_p.kill();
        }
    }
    // Sends one command and gathers its answer up to the closing line, which is kept. Rows arrive
    // as "ROW 7" and the end as "DONE", "DONE 1" with a row count, or "ERROR ORA-...", so last()
    // is the outcome. The list always holds at least one entry, even on a timeout.
    QStringList ask(const QString& command) {
        m_p.write((command + u'\n').toUtf8());
        m_p.waitForBytesWritten(5000);
        QStringList out;
        for (;;) {
            const QString l = line();
            out << l;
            // An empty line is what line() returns on a timeout or a dead program. Without this
            // exit the loop would go on asking a process that no longer answers.
            if (l.isEmpty() || l.startsWith(QLatin1String("DONE")) || l.startsWith(QLatin1String("ERROR")))
                return out;
        }
    }
    // Ends the program without letting it log off or commit.
    void crash() {
        // The kill gives the program no chance to run its own shutdown. The wait matters as much:
        // the caller looks at the data files next, and the process must be gone by then.
        m_p.kill();
        m_p.waitForFinished(10000);
    }

private:
    // Waits for one whole line with a single limit of 20 seconds for all waiting together. Output
    // can arrive in pieces without a line end, so each wait gets only the time left: when a piece
    // comes after 5 seconds, the next wait lasts at most 15. Trimming also takes off the carriage
    // return of a Windows line end.
    QString line() {
        QElapsedTimer t;
        t.start();
        while (!m_p.canReadLine()) {
            // waitForReadyRead is false both on a timeout and when the process has ended, so a
            // crashed program is noticed at once and not after the full 20 seconds.
            if (t.elapsed() > 20000 || !m_p.waitForReadyRead(static_cast<int>(20000 - t.elapsed())))
                return {};
        }
        return QString::fromUtf8(m_p.readLine()).trimmed();
    }
    QProcess m_p;
};

// One instance serves the whole suite, because running the standard scripts for each test would
// repeat the same work, while each test gets its own SYS session. What a test creates therefore
// stays for the next one unless it is dropped. A forgotten tablespace also keeps one of the few
// file slots that a connection has, and its name and file would be in the way on a repeated run.
class Storage : public ::testing::Test {
protected:
    // The decimal separator is set before the scripts run, so that the instance is built and
    // queried under the same number format whatever the locale of the machine.
    static void SetUpTestSuite() {
        formatSettings().decimalSeparator = u'.';
        db = std::make_unique<TestInstance>(TestInstance::standardScripts());
    }
    // The pointer is static, so without this reset the instance would live until the statics are
    // destroyed at program exit. The sessions of the tests are gone by now, since each fixture
    // object is destroyed after its own test.
    static void TearDownTestSuite() { db.reset(); }
    void SetUp() override { sys = db->logOn(QStringLiteral("SYS")); }

    // Asks the instance for its block size, since the views and the ORA-01653 text count in blocks
    // while the tests think in bytes. With blocks of 4096 bytes, for example, a file of 1048576
    // bytes has 256 blocks and a step of 65536 bytes is 16.
    qint64 blockSize() {
        return one(*sys,
                   QStringLiteral("select block_size from dba_tablespaces where tablespace_name = 'SYSTEM'"))
            .toLongLong();
    }
    // Inserts rows of about 1 KB into the table until one fails; the number inserted and the failure.
    std::pair<int, QString> fill(TOracleSession& s, const QString& table, int most = 100000, int from = 0) {
        // n counts only the rows that went in, and row n gets the id from + n. After a first call
        // that inserted 800 rows (ids 0 to 799), a second call with from = 800 goes on without
        // meeting a primary key twice.
        int n = 0;
        for (; n < most; ++n) {
            const QString e = failure(
                s,
                QStringLiteral("insert into %1 values (%2, rpad('x', 1000, 'y'))").arg(table).arg(from + n));
            if (!e.isEmpty()) {
                // The commit comes on the failure path too: the refused insert takes back only
                // itself, and the rows before it are kept. That is why callers can compare
                // count(*) with the returned number, also from another session. An empty error
                // text in the result means the limit was reached without a failure.
                s.Commit();
                return {n, e};
            }
        }
        s.Commit();
        return {n, {}};
    }

    static std::unique_ptr<TestInstance> db;
    std::unique_ptr<TOracleSession> sys;
};
std::unique_ptr<TestInstance> Storage::db;

// The steps build on each other: free space is measured while the tablespace is empty, then
// compared after it is full, and the table filled here is what makes the shrink fail and the
// growth useful. The rows are inserted by an ordinary user, so the quota rule is met on the way.
TEST_F(Storage, AFullTablespaceRefusesRowsWithOra01653AndTakesThemAgainAfterResize) {
    const QString file = dataFile(QStringLiteral("fill01.dbf"));
    execute(*sys, QStringLiteral("CREATE TABLESPACE FILL DATAFILE 'fill01.dbf' SIZE 1M AUTOEXTEND OFF"));
    // The file is on the disk at its size, and the views show it so.
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(QFileInfo(file).size(), 1048576);
    const qint64 block = blockSize();
    // queryRows joins the columns of a row with a bar, so one string checks them all. With
    // AUTOEXTEND OFF there is no step and no maximum, and both INCREMENT_BY and MAXBLOCKS read 0.
    EXPECT_EQ(
        queryRows(
            *sys,
            QStringLiteral("select file_name, bytes, blocks, autoextensible, increment_by, maxblocks, status "
                           "from dba_data_files where tablespace_name = 'FILL'")),
        QStringList{QStringLiteral("%1|1048576|%2|NO|0|0|AVAILABLE")
                        .arg(QDir::toNativeSeparators(file))
                        .arg(1048576 / block)});
    EXPECT_EQ(one(*sys, QStringLiteral("select status from v$datafile where name = '%1'")
                            .arg(QDir::toNativeSeparators(file))),
              QStringLiteral("ONLINE"));
    const qint64 freeBefore =
        one(*sys, QStringLiteral("select sum(bytes) from dba_free_space where tablespace_name = 'FILL'"))
            .toLongLong();
    // A fresh file may use a few blocks for its own bookkeeping, so free space is allowed to fall
    // short of the file size by less than 8 blocks. With 4096-byte blocks that means more than
    // 1015808 of the 1048576 bytes.
    EXPECT_GT(freeBefore, 1048576 - 8 * block);

    // A user needs a quota there or UNLIMITED TABLESPACE.
    execute(*sys, QStringLiteral("CREATE USER FILLER IDENTIFIED BY test"));
    // CREATE TABLE is granted but no quota, so the first attempt below can fail only at the
    // tablespace and not at the privilege. The same statement is then repeated unchanged once the
    // quota is there.
    execute(*sys, QStringLiteral("GRANT CREATE SESSION, CREATE TABLE TO FILLER"));
    auto zula = db->logOn(QStringLiteral("FILLER"), QStringLiteral("test"));
    const QString create =
        QStringLiteral("create table filled (id number primary key, pad varchar2(1000)) tablespace fill");
    EXPECT_EQ(failure(*zula, create), QStringLiteral("ORA-01950: no privileges on tablespace 'FILL'"));
    execute(*sys, QStringLiteral("ALTER USER FILLER QUOTA UNLIMITED ON FILL"));
    execute(*zula, create);
    const auto [rows, error] = fill(*zula, QStringLiteral("filled"));
    // The number in the message is the extension the table asked for, given in blocks. For this
    // file it is 64 KB: 65536 / 4096 = 16 with blocks of 4096 bytes.
    EXPECT_EQ(error,
              QStringLiteral("ORA-01653: unable to extend table FILLER.FILLED by %1 in tablespace FILL")
                  .arg(65536 / block));
    // Both bounds are loose on purpose, as the exact number depends on page and index overhead.
    // The upper one is firm: each row carries 1000 bytes of padding, so a file of 1048576 bytes
    // cannot hold 1048 of them. The lower one catches a tablespace that calls itself full much too
    // early.
    EXPECT_GT(rows, 300);
    EXPECT_LT(rows, 1048576 / 1000);
    EXPECT_EQ(one(*zula, QStringLiteral("select count(*) from filled")), QString::number(rows));
    // Also a statement that begins its transaction.
    EXPECT_EQ(failure(*zula, QStringLiteral("insert into filled values (-1, rpad('x', 1000, 'y'))")), error);
    // fill() has committed, so the refused insert was the first statement of a new transaction.
    // Its id of -1 lies outside the ids fill() uses, which start at 0, so a duplicate key cannot
    // be what stopped it, and the count must be unchanged.
    EXPECT_EQ(one(*zula, QStringLiteral("select count(*) from filled")), QString::number(rows));
    // The free space went into the table; the file did not grow.
    const qint64 freeFull =
        one(*sys,
            QStringLiteral("select nvl(sum(bytes), 0) from dba_free_space where tablespace_name = 'FILL'"))
            .toLongLong();
    // In a full tablespace the view may have no row at all, and a sum over nothing is null. The
    // nvl turns that into 0, which passes here as it should.
    EXPECT_LT(freeFull, freeBefore / 10);
    // Eight rows of about 1 KB need about 8 KB, so a table of 800 rows must show more than 100
    // blocks when a block is no larger than that. A smaller number would mean that the view does
    // not count the data.
    EXPECT_GT(
        one(*sys, QStringLiteral(
                      "select blocks from dba_segments where owner = 'FILLER' and segment_name = 'FILLED' "
                      "and tablespace_name = 'FILL' and segment_type = 'TABLE'"))
            .toLongLong(),
        rows / 8);
    EXPECT_EQ(QFileInfo(file).size(), 1048576);

    // A smaller size than the data needs is refused; a larger one takes rows again.
    EXPECT_EQ(failure(*sys, QStringLiteral("ALTER DATABASE DATAFILE 'fill01.dbf' RESIZE 512K")),
              QStringLiteral("ORA-03297: file contains used data beyond requested RESIZE value"));
    // The file is named by its full path here and by its bare name in the refused statement above,
    // so both ways of naming a data file are covered, as is a doubled space between the words.
    execute(*sys, QStringLiteral("ALTER DATABASE DATAFILE '%1'  RESIZE 2M").arg(file));
    EXPECT_EQ(one(*sys, QStringLiteral("select bytes from dba_data_files where tablespace_name = 'FILL'")),
              QStringLiteral("2097152"));
    // Ids continue at rows, because the table has a primary key and 0 to rows - 1 are taken. Fifty
    // rows need about 50 KB of the megabyte just added, so the limit ends the loop and the error
    // stays empty.
    const auto [more, error2] = fill(*zula, QStringLiteral("filled"), 50, rows);
    EXPECT_EQ(more, 50) << error2.toStdString();
    EXPECT_EQ(one(*zula, QStringLiteral("select count(*) from filled")), QString::number(rows + 50));
    // The user's session is closed first, so that the drop meets no open session of its own making
    // on the file.
    zula.reset();
    execute(*sys, QStringLiteral("DROP TABLESPACE FILL INCLUDING CONTENTS AND DATAFILES"));
    EXPECT_FALSE(QFileInfo::exists(file));
}

// The numbers are chosen so that the growth ends exactly at the maximum: 1 MB plus two steps of
// 512 KB is 2 MB. Only then may the insert fail. The gap in "512 K" and the doubled spaces are
// part of the test, as the statement has to be read with them.
TEST_F(Storage, AnAutoextensibleFileGrowsInStepsUpToItsMaximum) {
    execute(*sys, QStringLiteral("CREATE TABLESPACE GROW DATAFILE 'grow01.dbf'  SIZE 1M  AUTOEXTEND ON  NEXT "
                                 "512 K MAXSIZE 2M PERMANENT"));
    const qint64 block = blockSize();
    // Step and maximum are given in blocks while BYTES is in bytes. With 4096-byte blocks the row
    // reads 1048576|YES|128|512.
    EXPECT_EQ(queryRows(*sys, QStringLiteral(
                                  "select bytes, autoextensible, increment_by, maxblocks from dba_data_files "
                                  "where tablespace_name = 'GROW'")),
              QStringList{QStringLiteral("1048576|YES|%1|%2").arg(524288 / block).arg(2097152 / block)});
    execute(*sys, QStringLiteral("create table zula.grown (id number, pad varchar2(1000)) tablespace grow"));
    const auto [rows, error] = fill(*sys, QStringLiteral("zula.grown"));
    // An autoextensible file reports its own step here, 524288 bytes in blocks, and not the 64 KB
    // that the fixed-size file of the test before reports.
    EXPECT_EQ(error, QStringLiteral("ORA-01653: unable to extend table ZULA.GROWN by %1 in tablespace GROW")
                         .arg(524288 / block));
    // More than 1048 rows of 1000 bytes do not fit into the first megabyte, so passing this bound
    // proves that the file has grown. Staying under 2097 proves that it stopped at the maximum.
    EXPECT_GT(rows, 1048576 / 1000);
    EXPECT_LT(rows, 2097152 / 1000);
    EXPECT_EQ(one(*sys, QStringLiteral("select bytes from dba_data_files where tablespace_name = 'GROW'")),
              QStringLiteral("2097152"));
    // Unlimited: MAXBLOCKS as Oracle shows it.
    execute(*sys,
            QStringLiteral("ALTER DATABASE DATAFILE 'grow01.dbf' AUTOEXTEND ON NEXT 1M MAXSIZE UNLIMITED"));
    EXPECT_EQ(one(*sys, QStringLiteral("select maxblocks || '/' || increment_by from dba_data_files where "
                                       "tablespace_name = 'GROW'")),
              QStringLiteral("4194302/%1").arg(1048576 / block));
    // The ids start at 0 again and so repeat earlier ones, which is allowed because this table has
    // no primary key.
    const auto [more, error2] = fill(*sys, QStringLiteral("zula.grown"), 300);
    EXPECT_EQ(more, 300) << error2.toStdString();
    // The full 2 MB file needs one step of the new size: 2097152 + 1048576 = 3145728. The 300 rows
    // take about 300 KB, so a second step would be wrong.
    EXPECT_EQ(one(*sys, QStringLiteral("select bytes from dba_data_files where tablespace_name = 'GROW'")),
              QStringLiteral("3145728"));
    execute(*sys, QStringLiteral("DROP TABLESPACE GROW INCLUDING CONTENTS AND DATAFILES"));
}

// The same table is read and written through one session while another switches its tablespace,
// first as a whole and then by its data file alone. Each refusal is followed by the way back,
// which shows that the rows outlived the switch.
TEST_F(Storage, OfflineTablespacesCannotBeReadAndReadOnlyOnesCannotBeWritten) {
    execute(*sys, QStringLiteral("CREATE TABLESPACE SWITCH DATAFILE 'switch01.dbf' SIZE 1M"));
    execute(*sys, QStringLiteral("create table zula.switched (id number) tablespace switch"));
    execute(*sys, QStringLiteral("insert into zula.switched values (1)"));
    // The rows are read from a second session, which sees nothing before this commit.
    sys->Commit();
    // A table in the instance's own file follows its tablespace too.
    execute(*sys, QStringLiteral("create table zula.at_home (id number)"));
    // The id is looked up and not assumed, since it depends on which files the instance already
    // has. The error texts below name the file by this id and by its path.
    const QString id =
        one(*sys, QStringLiteral("select file_id from dba_data_files where tablespace_name = 'SWITCH'"));
    const QString file = QDir::toNativeSeparators(dataFile(QStringLiteral("switch01.dbf")));
    // Logged on before the first switch, so the session already has its view of the files and must
    // notice each later change by itself.
    auto zula = db->logOn();
    execute(*sys, QStringLiteral("ALTER TABLESPACE \"SWITCH\" OFFLINE NORMAL"));
    // The two values go to a single arg call, which replaces all markers in one pass. With chained
    // calls a path that happened to contain a percent sign and a digit could be replaced a second
    // time.
    EXPECT_EQ(errorOf(*zula, QStringLiteral("select * from switched")),
              QStringLiteral("ORA-00376: file %1 cannot be read at this time\nORA-01110: data file %1: '%2'")
                  .arg(id, file));
    EXPECT_EQ(
        one(*sys, QStringLiteral("select status from dba_tablespaces where tablespace_name = 'SWITCH'")),
        QStringLiteral("OFFLINE"));
    EXPECT_EQ(one(*sys, QStringLiteral("select status from v$datafile where file# = %1").arg(id)),
              QStringLiteral("OFFLINE"));
    // Creating a table needs space and not a read, so it fails with the tablespace's own error and
    // not with ORA-00376. Being SYS makes no difference.
    EXPECT_EQ(failure(*sys, QStringLiteral("create table zula.nowhere (id number) tablespace switch")),
              QStringLiteral("ORA-01542: tablespace 'SWITCH' is offline, cannot allocate space in it"));
    execute(*sys, QStringLiteral("ALTER TABLESPACE \"SWITCH\" ONLINE"));
    EXPECT_EQ(queryRows(*zula, QStringLiteral("select * from switched")), QStringList{QStringLiteral("1")});

    execute(*sys, QStringLiteral("ALTER TABLESPACE SWITCH READ ONLY"));
    EXPECT_EQ(
        one(*sys, QStringLiteral("select status from dba_tablespaces where tablespace_name = 'SWITCH'")),
        QStringLiteral("READ ONLY"));
    EXPECT_EQ(queryRows(*zula, QStringLiteral("select * from switched")), QStringList{QStringLiteral("1")});
    // Each kind of change is tried, since insert, update and delete must be refused alike. The
    // error is ORA-00372, cannot be modified, as the select just before still works.
    for (const char* change :
         {"insert into switched values (2)", "update switched set id = 3", "delete from switched"})
        EXPECT_EQ(failure(*zula, QLatin1String(change)),
                  QStringLiteral(
                      "ORA-00372: file %1 cannot be modified at this time\nORA-01110: data file %1: '%2'")
                      .arg(id, file))
            << change;
    zula->Rollback(); // the refused change left its transaction open, as in Oracle
    execute(*sys, QStringLiteral("ALTER TABLESPACE SWITCH READ WRITE"));
    execute(*zula, QStringLiteral("insert into switched values (2)"));
    zula->Commit();
    EXPECT_EQ(one(*zula, QStringLiteral("select count(*) from switched")), QStringLiteral("2"));

    // A data file alone goes off line and back.
    execute(*sys, QStringLiteral("ALTER DATABASE DATAFILE 'switch01.dbf'  OFFLINE"));
    // The data file was switched and not its tablespace, yet the reader meets the same error. Only
    // the code is compared here, as the full text was checked above.
    EXPECT_TRUE(
        errorOf(*zula, QStringLiteral("select * from switched")).startsWith(QLatin1String("ORA-00376")));
    execute(*sys, QStringLiteral("ALTER DATABASE DATAFILE 'switch01.dbf'  ONLINE"));
    EXPECT_EQ(one(*zula, QStringLiteral("select count(*) from switched")), QStringLiteral("2"));

    // The table at_home was created without a TABLESPACE clause. The error names file 1, the
    // instance's own file, so a tablespace can go off line although it shares that file with
    // SYSTEM, which may not.
    execute(*sys, QStringLiteral("ALTER TABLESPACE USERS OFFLINE"));
    EXPECT_TRUE(errorOf(*zula, QStringLiteral("select * from at_home"))
                    .startsWith(QLatin1String("ORA-00376: file 1 ")));
    execute(*sys, QStringLiteral("ALTER TABLESPACE USERS ONLINE"));
    // The table never got a row, so an empty list is right here. What counts is that the query
    // answers again.
    EXPECT_EQ(queryRows(*zula, QStringLiteral("select * from at_home")), QStringList{});

    EXPECT_EQ(
        failure(*sys, QStringLiteral("ALTER TABLESPACE SYSTEM OFFLINE")),
        QStringLiteral("ORA-01541: system tablespace cannot be brought offline; shut down if necessary"));
    zula.reset();
    // This table lies outside SWITCH, so INCLUDING CONTENTS would not take it along. It is dropped
    // by hand to leave the shared instance as it was.
    execute(*sys, QStringLiteral("drop table zula.at_home"));
    execute(*sys, QStringLiteral("DROP TABLESPACE SWITCH INCLUDING CONTENTS AND DATAFILES"));
}

// Two separate options are tested in turn: INCLUDING CONTENTS decides about the tables, AND
// DATAFILES about the file. The file left by the drop without the second option is then used to
// test REUSE, so the order of the statements must stay.
TEST_F(Storage, DroppingATablespaceTakesItsTablesAndOnlyWhenAskedItsFiles) {
    const QString file = dataFile(QStringLiteral("drop01.dbf"));
    execute(*sys, QStringLiteral("CREATE TABLESPACE DROPPED DATAFILE 'drop01.dbf' SIZE 1M"));
    execute(*sys, QStringLiteral("create table zula.kept (id number) tablespace dropped"));
    EXPECT_EQ(failure(*sys, QStringLiteral("DROP TABLESPACE DROPPED")),
              QStringLiteral("ORA-01549: tablespace not empty, use INCLUDING CONTENTS option"));
    execute(*sys, QStringLiteral("DROP TABLESPACE DROPPED INCLUDING CONTENTS"));
    EXPECT_TRUE(
        errorOf(*sys, QStringLiteral("select * from zula.kept")).startsWith(QLatin1String("ORA-00942")));
    EXPECT_EQ(
        one(*sys, QStringLiteral("select count(*) from dba_tablespaces where tablespace_name = 'DROPPED'")),
        QStringLiteral("0"));
    EXPECT_TRUE(QFileInfo::exists(file)); // as Oracle: the file stays without AND DATAFILES
    // An existing file is taken again only with REUSE.
    EXPECT_EQ(failure(*sys, QStringLiteral("CREATE TABLESPACE DROPPED DATAFILE 'drop01.dbf' SIZE 1M")),
              QStringLiteral(
                  "ORA-01119: error in creating database file '%1'\nORA-27038: created file already exists")
                  .arg(file));
    execute(*sys, QStringLiteral("CREATE TABLESPACE DROPPED DATAFILE 'drop01.dbf' SIZE 1M REUSE"));
    execute(*sys, QStringLiteral("DROP TABLESPACE DROPPED INCLUDING CONTENTS AND DATAFILES"));
    // Each data file is an SQLite database and may have a write-ahead log and a shared-memory file
    // beside it. Those must go as well, since a leftover log would lie next to a later file of the
    // same name.
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(QFileInfo::exists(file + QLatin1String(suffix))) << suffix;
    // An empty one goes without INCLUDING CONTENTS.
    execute(*sys, QStringLiteral("CREATE TABLESPACE EMPTIED DATAFILE 'empty01.dbf' SIZE 1M"));
    execute(*sys, QStringLiteral("DROP TABLESPACE EMPTIED"));
    // The drop above does not say AND DATAFILES, so the file is still there. It is deleted by
    // hand, or a repeated run would fail with ORA-27038.
    QFile::remove(dataFile(QStringLiteral("empty01.dbf")));
}

// Each statement must fail with its exact text, and afterwards the disk and the views are searched
// for traces. TAKEN and notes.txt are set up first because several cases need a name or a file
// that is already in use.
TEST_F(Storage, BadNamesAndFilesGiveOraclesErrorsAndLeaveNothingMade) {
    execute(*sys, QStringLiteral("CREATE TABLESPACE TAKEN DATAFILE 'taken01.dbf' SIZE 1M"));
    const QString missingFolder = dataFile(QStringLiteral("no/such/folder/x.dbf"));
    QFile other(dataFile(QStringLiteral("notes.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("keep me");
    other.close();
    // The file that holds the instance itself. Even REUSE must not be able to turn it into a data
    // file, which one of the cases tries.
    const QString instanceFile = zu::db::embedded::instanceFile(TestInstance::folder(), db->name());
    // Many cases share the name B and the file x.dbf. If one of them went through by mistake,
    // later ones would fail with a different error, and the checks after the loop would find what
    // it made. The long name has 31 characters, one more than the 30 allowed, so it tests the
    // limit right at its edge.
    const struct {
        QString sql;
        QString error;
    } cases[] = {
        {QStringLiteral("CREATE TABLESPACE TAKEN DATAFILE 'taken02.dbf' SIZE 1M"),
         QStringLiteral("ORA-01543: tablespace 'TAKEN' already exists")},
        {QStringLiteral("CREATE TABLESPACE A23456789012345678901234567890X DATAFILE 'x.dbf' SIZE 1M"),
         QStringLiteral("ORA-00972: identifier is too long")},
        {QStringLiteral("CREATE TABLESPACE 12 DATAFILE 'x.dbf' SIZE 1M"),
         QStringLiteral("ORA-02216: tablespace name expected")},
        {QStringLiteral("CREATE TABLESPACE \"\" DATAFILE 'x.dbf' SIZE 1M"),
         QStringLiteral("ORA-01741: illegal zero-length identifier")},
        {QStringLiteral("CREATE TABLESPACE B DATAFILE 'x.dbf' SIZE big"),
         QStringLiteral("ORA-02017: integer value required")},
        {QStringLiteral("CREATE TABLESPACE B DATAFILE 'x.dbf' SIZE 1M SOMETHING"),
         QStringLiteral("ORA-02180: invalid option for CREATE TABLESPACE")},
        {QStringLiteral("CREATE TABLESPACE B DATAFILE '%1' SIZE 1M").arg(missingFolder),
         QStringLiteral("ORA-01119: error in creating database file '%1'\nORA-27040: file create error, "
                        "unable to create file\nNo such file or directory")
             .arg(missingFolder)},
        {QStringLiteral("CREATE TABLESPACE B DATAFILE 'x.dbf'"),
         QStringLiteral("ORA-01119: error in creating database file '%1'\nORA-17610: file '%1' does not "
                        "exist and no size specified")
             .arg(dataFile(QStringLiteral("x.dbf")))},
        {QStringLiteral("CREATE TABLESPACE B DATAFILE 'taken01.dbf' SIZE 1M REUSE"),
         QStringLiteral("ORA-01537: cannot add file '%1' - file already part of database")
             .arg(dataFile(QStringLiteral("taken01.dbf")))},
        {QStringLiteral("CREATE TABLESPACE B DATAFILE '%1' SIZE 1M REUSE").arg(instanceFile),
         QStringLiteral("ORA-01537: cannot add file '%1' - file already part of database").arg(instanceFile)},
        {QStringLiteral("CREATE TABLESPACE B DATAFILE 'OTHER.sessions' SIZE 1M"),
         QStringLiteral("ORA-01119: error in creating database file '%1'\nORA-27040: file create error, "
                        "unable to create file\nthe name is one of an instance's own files")
             .arg(dataFile(QStringLiteral("OTHER.sessions")))},
        {QStringLiteral("CREATE TABLESPACE B DATAFILE 'notes.txt' SIZE 1M"),
         QStringLiteral(
             "ORA-01119: error in creating database file '%1'\nORA-27038: created file already exists")
             .arg(dataFile(QStringLiteral("notes.txt")))},
        {QStringLiteral("CREATE TABLESPACE B DATAFILE 'notes.txt' SIZE 1M REUSE"),
         QStringLiteral("ORA-01119: error in creating database file '%1'\nORA-27040: file create error, "
                        "unable to create file\nthe file is no data file")
             .arg(dataFile(QStringLiteral("notes.txt")))},
        {QStringLiteral("ALTER TABLESPACE NOSUCH ONLINE"),
         QStringLiteral("ORA-00959: tablespace 'NOSUCH' does not exist")},
        {QStringLiteral("DROP TABLESPACE NOSUCH"),
         QStringLiteral("ORA-00959: tablespace 'NOSUCH' does not exist")},
        {QStringLiteral("DROP TABLESPACE SYSTEM"),
         QStringLiteral("ORA-01550: cannot drop system tablespace")},
        {QStringLiteral("ALTER DATABASE DATAFILE 'nosuch.dbf' RESIZE 2M"),
         QStringLiteral("ORA-01516: nonexistent log file, data file, or temporary file \"nosuch.dbf\"")},
        {QStringLiteral("create table zula.t_nots (id number) tablespace nosuch"),
         QStringLiteral("ORA-00959: tablespace 'NOSUCH' does not exist")},
        {QStringLiteral("create table zula.t_temp (id number) tablespace temp"),
         QStringLiteral("ORA-02195: Attempt to create PERMANENT object in a TEMPORARY tablespace")},
    };
    // EXPECT and not ASSERT, so one wrong message does not hide the others. The SQL is printed
    // with it, because all cases share this line.
    for (const auto& c : cases)
        EXPECT_EQ(failure(*sys, c.sql), c.error) << c.sql.toStdString();
    // Nothing half made: no tablespace B, no file x.dbf, the other file untouched.
    EXPECT_EQ(one(*sys, QStringLiteral("select count(*) from dba_tablespaces where tablespace_name = 'B'")),
              QStringLiteral("0"));
    EXPECT_FALSE(QFileInfo::exists(dataFile(QStringLiteral("x.dbf"))));
    // The ending .sessions is one an instance keeps for its own use. The name is refused even
    // though no instance called OTHER is set up here, and no file may appear.
    EXPECT_FALSE(QFileInfo::exists(dataFile(QStringLiteral("OTHER.sessions"))));
    // The same QFile object is opened again, now for reading. Two cases tried to take this file,
    // one of them with REUSE, and neither may have truncated or changed it.
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("keep me"));
    other.close();
    other.remove();
    // A user without the privilege is refused.
    auto zula = db->logOn();
    EXPECT_EQ(failure(*zula, QStringLiteral("CREATE TABLESPACE C DATAFILE 'c.dbf' SIZE 1M")),
              QStringLiteral("ORA-01031: insufficient privileges"));
    // The privilege has to be checked before the disk is touched, otherwise a refused user would
    // still leave a file behind.
    EXPECT_FALSE(QFileInfo::exists(dataFile(QStringLiteral("c.dbf"))));
    execute(*sys, QStringLiteral("DROP TABLESPACE TAKEN INCLUDING CONTENTS AND DATAFILES"));
}

// The second process logs on before the tablespace exists, so every later step shows it catching
// up by itself: the new file, the switch off line and the drop. Nothing is restarted in between.
TEST_F(Storage, AnotherProcessSeesTheTablesOfANewTablespace) {
    Probe other(*db, QStringLiteral("ZULA"));
    // A plain query proves that the session works before anything depends on it. With ASSERT, a
    // probe that did not start ends the test here and not in a row of timeouts.
    ASSERT_EQ(other.ask(QStringLiteral("Q select count(*) from dual")).last(), QStringLiteral("DONE"));
    execute(*sys, QStringLiteral("CREATE TABLESPACE SHARED DATAFILE 'shared01.dbf' SIZE 1M"));
    execute(*sys, QStringLiteral("create table zula.shared_t (id number) tablespace shared"));
    execute(*sys, QStringLiteral("insert into zula.shared_t values (7)"));
    // A row that is not committed stays invisible to the other process, so this must come before
    // its first query.
    sys->Commit();
    EXPECT_EQ(other.ask(QStringLiteral("Q select id from shared_t")),
              (QStringList{QStringLiteral("ROW 7"), QStringLiteral("DONE")}));
    EXPECT_EQ(other.ask(QStringLiteral("X insert into shared_t values (8)")).last(),
              QStringLiteral("DONE 1"));
    EXPECT_EQ(other.ask(QStringLiteral("COMMIT")).last(), QStringLiteral("DONE"));
    // 7 from this process plus 8 from the other. The sum shows that the write went into the same
    // file and that its commit reached this session.
    EXPECT_EQ(one(*sys, QStringLiteral("select sum(id) from zula.shared_t")), QStringLiteral("15"));
    // And follows it off line.
    execute(*sys, QStringLiteral("ALTER TABLESPACE SHARED OFFLINE"));
    EXPECT_TRUE(other.ask(QStringLiteral("Q select id from shared_t"))
                    .last()
                    .startsWith(QLatin1String("ERROR ORA-00376")));
    execute(*sys, QStringLiteral("ALTER TABLESPACE SHARED ONLINE"));
    execute(*sys, QStringLiteral("DROP TABLESPACE SHARED INCLUDING CONTENTS AND DATAFILES"));
    // After the drop the error changes from ORA-00376 to ORA-00942: the table is now unknown and
    // not merely out of reach.
    EXPECT_TRUE(other.ask(QStringLiteral("Q select id from shared_t"))
                    .last()
                    .startsWith(QLatin1String("ERROR ORA-00942")));
    // The file must be gone although the other process is still running and has used it.
    EXPECT_FALSE(QFileInfo::exists(dataFile(QStringLiteral("shared01.dbf"))));
}

// Each tablespace is a file of its own, so one transaction has to be kept whole across two files.
// The test goes through rollback, a failed statement, commit and a killed process, and the counts
// build on one another: 0/1, 1/2, 1/2, 2/3.
TEST_F(Storage, ATransactionOverTwoTablespacesEndsWholeInBoth) {
    execute(*sys, QStringLiteral("CREATE TABLESPACE LEFT_TS DATAFILE 'left01.dbf' SIZE 1M"));
    execute(*sys, QStringLiteral("CREATE TABLESPACE RIGHT_TS DATAFILE 'right01.dbf' SIZE 1M"));
    execute(*sys, QStringLiteral("create table zula.left_t (id number) tablespace left_ts"));
    // Only this table has a primary key. It and the row 1 inserted next are there so that a later
    // insert of 1 can fail in the second file after the first has been changed.
    execute(*sys, QStringLiteral("create table zula.right_t (id number primary key) tablespace right_ts"));
    execute(*sys, QStringLiteral("insert into zula.right_t values (1)"));
    sys->Commit();
    // Reads both counts in one statement as left/right. It goes through the SYS session, so it
    // sees what other sessions have committed and none of their pending rows.
    auto count = [&] {
        return one(*sys, QStringLiteral("select (select count(*) from zula.left_t) || '/' || (select "
                                        "count(*) from zula.right_t) from dual"));
    };
    // A rollback undoes both files' changes.
    auto zula = db->logOn();
    execute(*zula, QStringLiteral("insert into left_t values (1)"));
    execute(*zula, QStringLiteral("insert into right_t values (2)"));
    zula->Rollback();
    EXPECT_EQ(count(), QStringLiteral("0/1"));
    // A failing statement in the second file takes back only itself; the commit keeps both files' rows.
    execute(*zula, QStringLiteral("insert into left_t values (2)"));
    EXPECT_TRUE(failure(*zula, QStringLiteral("insert into right_t values (1)"))
                    .startsWith(QLatin1String("ORA-00001")));
    // The transaction must still be usable after the refused insert. Row 2 on the left and row 3
    // on the right are what the commit keeps, which makes 1/2.
    execute(*zula, QStringLiteral("insert into right_t values (3)"));
    zula->Commit();
    EXPECT_EQ(count(), QStringLiteral("1/2"));
    // A program killed before its commit leaves neither file changed, and both usable.
    {
        // The block limits the life of the probe. Both inserts are confirmed with DONE 1 before
        // the kill, so the changes had really been made and were only lacking their commit.
        Probe doomed(*db, QStringLiteral("ZULA"));
        EXPECT_EQ(doomed.ask(QStringLiteral("X insert into left_t values (9)")).last(),
                  QStringLiteral("DONE 1"));
        EXPECT_EQ(doomed.ask(QStringLiteral("X insert into right_t values (9)")).last(),
                  QStringLiteral("DONE 1"));
        // Leaving the block without this call would send EXIT and end the session in the orderly
        // way, which is not the case under test.
        doomed.crash();
    }
    EXPECT_EQ(count(), QStringLiteral("1/2"));
    // A session that was open during the crash writes to both files. That works only if the dead
    // process left no lock behind in either of them.
    execute(*zula, QStringLiteral("insert into left_t values (4)"));
    execute(*zula, QStringLiteral("insert into right_t values (4)"));
    zula->Commit();
    EXPECT_EQ(count(), QStringLiteral("2/3"));
    zula.reset();
    execute(*sys, QStringLiteral("DROP TABLESPACE LEFT_TS INCLUDING CONTENTS AND DATAFILES"));
    execute(*sys, QStringLiteral("DROP TABLESPACE RIGHT_TS INCLUDING CONTENTS AND DATAFILES"));
}

// Small tablespaces are made until the instance refuses one. How many fit depends on the files
// that are attached already, so the test checks the total and not the number it made.
TEST_F(Storage, SqlitesLimitOnAttachedFilesGivesOra00059) {
    // After the break, made is both the number of tablespaces created and the index of the one
    // that failed. If two files were attached before, MANY0 to MANY7 succeed, MANY8 fails and made
    // is 8. The bound of 200 only ends the loop if no limit is ever met.
    int made = 0;
    QString error;
    for (; made < 200; ++made) {
        error = failure(*sys,
                        QStringLiteral("CREATE TABLESPACE MANY%1 DATAFILE 'many%1.dbf' SIZE 64K").arg(made));
        if (!error.isEmpty()) break;
    }
    EXPECT_EQ(error, QStringLiteral("ORA-00059: maximum number of DB_FILES exceeded"));
    // SQLite attaches at most 10 files to a connection unless built otherwise: the instance's own is not one.
    EXPECT_EQ(one(*sys, QStringLiteral("select (select count(*) from dba_data_files where file_id > 1) + "
                                       "(select count(*) from dba_temp_files) from dual"))
                  .toInt(),
              10);
    // The refused creation must not leave its file behind. made is the index of that failed
    // attempt, so this is the name it would have had.
    EXPECT_FALSE(QFileInfo::exists(dataFile(QStringLiteral("many%1.dbf").arg(made))));
    // Every file made is attached and usable.
    execute(*sys, QStringLiteral("create table zula.last_one (id number) tablespace many%1").arg(made - 1));
    execute(*sys, QStringLiteral("insert into zula.last_one values (1)"));
    sys->Commit();
    // Runs over 0 to made - 1, the ones that exist. They must all go, or the following tests could
    // not attach a file of their own.
    for (int i = 0; i < made; ++i)
        execute(*sys, QStringLiteral("DROP TABLESPACE MANY%1 INCLUDING CONTENTS AND DATAFILES").arg(i));
}

TEST_F(Storage, TheStorageViewsAnswerAndFollowTheFiles) {
    execute(*sys, QStringLiteral("CREATE TABLESPACE VIEWED DATAFILE 'viewed01.dbf' SIZE 1M DEFAULT STORAGE ( "
                                 "INITIAL 128 K NEXT 64 K "
                                 "MINEXTENTS 1 MAXEXTENTS UNLIMITED PCTINCREASE 0)"));
    execute(*sys,
            QStringLiteral("create table zula.viewed_t (id number primary key, doc clob) tablespace viewed"));
    execute(*sys, QStringLiteral("create index zula.viewed_i on zula.viewed_t (doc)"));
    // Sizes given in K are shown in bytes: 128 K is 131072 and 64 K is 65536. MAXEXTENTS UNLIMITED
    // is shown as the large number 2147483645 and not as a word.
    EXPECT_EQ(
        queryRows(
            *sys,
            QStringLiteral(
                "select initial_extent, next_extent, max_extents, status, contents from dba_tablespaces "
                "where tablespace_name = 'VIEWED'")),
        QStringList{QStringLiteral("131072|65536|2147483645|ONLINE|PERMANENT")});
    // One table gives five segments: the table, the index of its primary key, viewed_i, and a
    // LOBSEGMENT with its LOBINDEX for the clob column. Neither index names a tablespace, so both
    // are expected where their table is.
    EXPECT_EQ(
        queryRows(*sys, QStringLiteral(
                            "select segment_type, tablespace_name from dba_segments where owner = 'ZULA' and "
                            "tablespace_name = 'VIEWED' order by segment_type, segment_name")),
        (QStringList{QStringLiteral("INDEX|VIEWED"), QStringLiteral("INDEX|VIEWED"),
                     QStringLiteral("LOBINDEX|VIEWED"), QStringLiteral("LOBSEGMENT|VIEWED"),
                     QStringLiteral("TABLE|VIEWED")}));
    // The LOB segment has a name of its own that the test does not know. The join over it checks
    // that both views use the same one.
    EXPECT_EQ(
        queryRows(*sys, QStringLiteral("select l.table_name, l.column_name from dba_lobs l, dba_segments s "
                                       "where s.segment_name = l.segment_name and s.segment_type = "
                                       "'LOBSEGMENT' and l.owner = 'ZULA' "
                                       "and s.tablespace_name = 'VIEWED'")),
        QStringList{QStringLiteral("VIEWED_T|DOC")});
    EXPECT_EQ(one(*sys, QStringLiteral("select count(*) from dba_extents where segment_name = 'VIEWED_T'")),
              QStringLiteral("1"));
    // The control file and the logs are the instance's file and the write-ahead logs.
    const QString instanceFile =
        QDir::toNativeSeparators(zu::db::embedded::instanceFile(TestInstance::folder(), db->name()));
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select name from v$controlfile")), QStringList{instanceFile});
    EXPECT_EQ(one(*sys, QStringLiteral("select member from v$logfile where group# = 1")),
              instanceFile + QStringLiteral("-wal"));
    EXPECT_EQ(one(*sys, QStringLiteral("select name from v$datafile where file# = 1")), instanceFile);
    EXPECT_EQ(one(*sys, QStringLiteral("select tablespace_name from dba_data_files where file_id = 1")),
              QStringLiteral("SYSTEM"));
    // A temporary tablespace's file is a temp file.
    execute(*sys, QStringLiteral("CREATE TEMPORARY TABLESPACE SCRATCH TEMPFILE 'scratch01.dbf' SIZE 1M"));
    // The order by file_id puts ZULA_TEMP first, since it came with the instance. The exact list
    // also shows that no ordinary data file turns up in this view.
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select tablespace_name from dba_temp_files order by file_id")),
              (QStringList{QStringLiteral("ZULA_TEMP"), QStringLiteral("SCRATCH")}));
    EXPECT_EQ(
        one(*sys, QStringLiteral("select contents from dba_tablespaces where tablespace_name = 'SCRATCH'")),
        QStringLiteral("TEMPORARY"));
    EXPECT_EQ(
        one(*sys, QStringLiteral("select count(*) from dba_data_files where tablespace_name = 'SCRATCH'")),
        QStringLiteral("0"));
    // Quotas with what each user's segments take.
    execute(*sys, QStringLiteral("ALTER USER RARIVE QUOTA 10M ON VIEWED"));
    // 10M is 10485760 bytes, and RARIVE has used none, as the segments here belong to ZULA. Only
    // the user with a quota is listed, even though another one owns everything in the tablespace.
    EXPECT_EQ(
        queryRows(
            *sys,
            QStringLiteral(
                "select username, bytes, max_bytes from dba_ts_quotas where tablespace_name = 'VIEWED'")),
        QStringList{QStringLiteral("RARIVE|0|10485760")});
    // Every view answers select *.
    for (const char* view :
         {"DBA_TABLESPACES", "DBA_DATA_FILES", "DBA_TEMP_FILES", "V$DATAFILE", "DBA_FREE_SPACE",
          "DBA_SEGMENTS", "DBA_EXTENTS", "DBA_LOBS", "DBA_TS_QUOTAS", "V$CONTROLFILE", "V$LOGFILE"})
        EXPECT_EQ(errorOf(*sys, QStringLiteral("select * from %1").arg(QLatin1String(view))), QString())
            << view;
    execute(*sys, QStringLiteral("DROP TABLESPACE VIEWED INCLUDING CONTENTS AND DATAFILES"));
    execute(*sys, QStringLiteral("DROP TABLESPACE SCRATCH INCLUDING CONTENTS AND DATAFILES"));
}

// A file-clause without a name: the instance names the file after itself and the tablespace, never taking a
// file that is there already, and keeps it as any other data file.
TEST_F(Storage, AFileWithoutANameIsNamedByTheInstanceAndKeptAsAnyOther) {
    // completeBaseName drops the folder and the last ending, so an instance file X.db gives the
    // prefix X_. Files named by the instance therefore tell which instance they belong to.
    const QString prefix =
        QFileInfo(zu::db::embedded::instanceFile(TestInstance::folder(), db->name())).completeBaseName() +
        u'_';
    // This file sits on the first name the instance would choose for IN_WAY. The instance has to
    // step on to number 2 and leave the content alone.
    QFile stray(dataFile(prefix + QStringLiteral("IN_WAY_1.dbf")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("keep me");
    stray.close();
    // The order matters for NAMELESS, which must exist before a second file is added and numbered
    // 2. In the quoted name the slash, the two dots and the slash each become an underscore, so
    // a/../b gives a____b and the file cannot land outside the folder.
    const struct {
        QString sql;
        QString file; // the name the instance gives, after its own
        const char* view;
    } cases[] = {
        {QStringLiteral("CREATE TABLESPACE NAMELESS DATAFILE SIZE 1M"), QStringLiteral("NAMELESS_1.dbf"),
         "dba_data_files"},
        {QStringLiteral("ALTER TABLESPACE NAMELESS ADD DATAFILE SIZE 64K AUTOEXTEND ON"),
         QStringLiteral("NAMELESS_2.dbf"), "dba_data_files"},
        {QStringLiteral(
             "CREATE TEMPORARY TABLESPACE NAMELESS_T TEMPFILE SIZE 1M AUTOEXTEND ON NEXT 1M MAXSIZE "
             "UNLIMITED"),
         QStringLiteral("NAMELESS_T_1.dbf"), "dba_temp_files"},
        {QStringLiteral("CREATE TABLESPACE IN_WAY DATAFILE SIZE 1M"), QStringLiteral("IN_WAY_2.dbf"),
         "dba_data_files"},
        {QStringLiteral("CREATE TABLESPACE \"a/../b\" DATAFILE SIZE 1M"), QStringLiteral("a____b_1.dbf"),
         "dba_data_files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        execute(*sys, c.sql);
        const QString file = dataFile(prefix + c.file);
        EXPECT_TRUE(QFileInfo(file).isFile());
        // The file holds table data, so neither the group nor others may have any read or write
        // right on it. Masking with the four bits leaves 0 only when none of them is set.
        EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                   QFileDevice::ReadOther | QFileDevice::WriteOther),
                  0);
        // The view is matched by the full path and must have it exactly once, so the file is
        // neither forgotten nor listed twice. A temp file is looked for in its own view.
        EXPECT_EQ(one(*sys, QStringLiteral("select count(*) from %1 where file_name = '%2'")
                                .arg(QLatin1String(c.view), QDir::toNativeSeparators(file))),
                  QStringLiteral("1"));
    }
    execute(*sys, QStringLiteral("create table zula.nameless_t (id number) tablespace nameless"));
    execute(*sys, QStringLiteral("insert into zula.nameless_t values (1)"));
    sys->Commit();
    ASSERT_TRUE(stray.open(QIODevice::ReadOnly));
    EXPECT_EQ(stray.readAll(), QByteArray("keep me"));
    stray.close();
    stray.remove();
    // Four names cover the five cases, because NAMELESS owns two of the files. The odd name needs
    // its quotes again here.
    for (const char* ts : {"NAMELESS", "NAMELESS_T", "IN_WAY", "\"a/../b\""})
        execute(*sys,
                QStringLiteral("DROP TABLESPACE %1 INCLUDING CONTENTS AND DATAFILES").arg(QLatin1String(ts)));
    // Goes through the files and not the tablespaces, so the one added later with ADD DATAFILE is
    // checked as well.
    for (const auto& c : cases)
        EXPECT_FALSE(QFileInfo::exists(dataFile(prefix + c.file))) << c.file.toStdString();
}

// Every instance made from resources/ has the application's tablespaces, each in files of its own, even when
// the instances share a folder; a user placed in them works there.
TEST_F(Storage, EveryInstanceFromResourcesHasTheApplicationsTablespacesInFilesOfItsOwn) {
    // A second instance in the same folder as the shared one. It is declared before its sessions,
    // and locals are destroyed in reverse order, so the sessions end before the instance does.
    TestInstance other(TestInstance::standardScripts());
    auto otherSys = other.logOn(QStringLiteral("SYS"));
    const QString folder = QDir::toNativeSeparators(QDir(TestInstance::folder()).absolutePath());
    // The sessions are only borrowed here. The fixture and the local pointer keep owning them for
    // longer than the loop runs.
    const struct {
        TOracleSession* session;
        QString name;
    } instances[] = {{sys.get(), db->name()}, {otherSys.get(), other.name()}};
    for (const auto& i : instances) {
        SCOPED_TRACE(i.name.toStdString());
        // The stem comes from the name of each instance, so the same tablespace gets a different
        // file for each of them in the one folder.
        const QString stem =
            QFileInfo(zu::db::embedded::instanceFile(TestInstance::folder(), i.name)).completeBaseName();
        EXPECT_EQ(
            one(*i.session, QStringLiteral("select file_name from dba_data_files where tablespace_name = "
                                           "'ZULA_PR'")),
            QDir::toNativeSeparators(dataFile(stem + QStringLiteral("_ZULA_PR_1.dbf"))));
        EXPECT_EQ(
            one(*i.session, QStringLiteral("select file_name from dba_temp_files where tablespace_name = "
                                           "'ZULA_TEMP'")),
            QDir::toNativeSeparators(dataFile(stem + QStringLiteral("_ZULA_TEMP_1.dbf"))));
        // The parameter names the folder in which files without a name are created, written with
        // native separators like the paths in the views.
        EXPECT_EQ(one(*i.session,
                      QStringLiteral("select value from v$parameter where name = 'db_create_file_dest'")),
                  folder);
    }
    // The statement the administration windows make for a new user.
    auto zula = other.logOn();
    execute(*zula,
            QStringLiteral("CREATE USER NOVI IDENTIFIED BY geslo DEFAULT TABLESPACE ZULA_PR  TEMPORARY "
                           "TABLESPACE ZULA_TEMP "));
    execute(*zula, QStringLiteral("GRANT CONNECT, ZDR TO NOVI"));
    // A default tablespace says only where the tables go. The right to use space there comes from
    // this quota.
    execute(*otherSys, QStringLiteral("ALTER USER NOVI QUOTA UNLIMITED ON ZULA_PR"));
    {
        // The table is created without a TABLESPACE clause, so it must land in the user's default.
        // The block ends this session before the tablespace is dropped further down.
        auto novi = other.logOn(QStringLiteral("NOVI"), QStringLiteral("geslo"));
        execute(*novi, QStringLiteral("create table placed (id number)"));
        execute(*novi, QStringLiteral("insert into placed values (1)"));
        novi->Commit();
    }
    // The join leads from the segment to its data file. Comparing it with the file that the
    // tablespace reports shows that the table is in this instance's own file.
    EXPECT_EQ(
        queryRows(*otherSys, QStringLiteral("select s.tablespace_name, f.file_name from dba_segments s, "
                                            "dba_data_files f where s.owner = 'NOVI' and s.segment_name "
                                            "= 'PLACED' and f.tablespace_name = s.tablespace_name")),
        QStringList{QStringLiteral("ZULA_PR|") +
                    one(*otherSys, QStringLiteral("select file_name from dba_data_files where "
                                                  "tablespace_name = 'ZULA_PR'"))});
    // Dropped with its files, the other instance's tablespace takes nothing of this one's.
    const QString otherFile = dataFile(
        QFileInfo(zu::db::embedded::instanceFile(TestInstance::folder(), other.name())).completeBaseName() +
        QStringLiteral("_ZULA_PR_1.dbf"));
    // The drop is done in the second instance, which ends with this test. In the shared one the
    // tablespace would be missing for every test that follows.
    execute(*otherSys, QStringLiteral("DROP TABLESPACE ZULA_PR INCLUDING CONTENTS AND DATAFILES"));
    EXPECT_FALSE(QFileInfo::exists(otherFile));
    // Creating a table needs space in the file, so this fails if the drop in the other instance
    // had touched this one's tablespace. It is dropped again at once, since this instance is
    // shared.
    execute(*sys, QStringLiteral("create table zula.still_here (id number) tablespace zula_pr"));
    execute(*sys, QStringLiteral("drop table zula.still_here"));
}

} // namespace
