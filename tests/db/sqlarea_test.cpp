// The shared SQL area: statements of one process seen by another with their counts and whole texts,
// V$SESSION leading to them, open cursors, the least recently used statements leaving a full area,
// DDL invalidating statements, and a process killed while it changed the area.
#include "db/dbtest.h"
#include "db/embedded/instance.h"
#include "db/embedded/sqlarea.h"
#include "support/testfiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

using namespace zu::db;
using zu::test::execute;
using zu::test::queryRows;
using zu::test::TestInstance;
namespace embedded = zu::db::embedded;

namespace {

// Another program with one session, driven line by line.
class Probe {
public:
    // Starts the program and waits for its READY line, so a constructed probe is logged on. The
    // check is an EXPECT because an ASSERT cannot return from a constructor. After a failed start
    // the pid is empty, and the lookups by process find nothing.
    Probe(const TestInstance& db, const QString& user) {
        // Keeps what the program writes to its error stream out of the answers, which are read
        // line by line from its standard output.
        m_p.setProcessChannelMode(QProcess::SeparateChannels);
        m_p.start(zu::test::binaryPath(QStringLiteral("db_sqlarea_probe")), {db.name(), user, db.password()});
        const QString ready = line();
        EXPECT_TRUE(ready.startsWith(QLatin1String("READY "))) << ready.toStdString();
        m_pid = ready.section(u' ', 1);
    }
    // EXIT lets the program close its queries and log off properly, and it is killed only if that
    // takes longer than ten seconds. After kill() it no longer runs, and nothing is left to do
    // here.
    ~Probe() {
        if (m_p.state() == QProcess::Running) {
            m_p.write("EXIT\n");
            if (!m_p.waitForFinished(10000)) m_p.kill();
        }
    }
    const QString& pid() const { return m_pid; }
    // The answer's last line (DONE ... or ERROR ...).
    QString ask(const QString& command, int timeoutMs = 20000) {
        // One command, one line back. That holds even for Q, because this program answers with the
        // number of rows and not with the rows.
        send(command);
        return line(timeoutMs);
    }
    // Writes a command without waiting for its answer, so several can be queued and their answers
    // collected later in the same order. A line break would end the command early, so it travels
    // as a backslash and an n, which the program turns back.
    void send(QString command) {
        command.replace(u'\n', QStringLiteral("\\n"));
        m_p.write((command + u'\n').toUtf8());
        // No event loop runs in these tests, so the buffered bytes have to be pushed out here.
        m_p.waitForBytesWritten(5000);
    }
    QString answer(int timeoutMs = 20000) { return line(timeoutMs); }
    // Ends the program at once (SIGKILL where there are signals).
    void kill() {
        m_p.kill();
        // Waits until the process is really gone. The tests go on to use the lock and the entry it
        // held, and must find them left by a dead process, not by one still dying.
        m_p.waitForFinished(10000);
    }

private:
    // Data can arrive in parts, so this waits until a whole line is there. Each wait gets what is
    // left of the limit: with 20000 ms allowed and 5000 spent, 15000. An empty string means that
    // no full line came, and it matches none of the expected answers.
    QString line(int timeoutMs = 20000) {
        QElapsedTimer t;
        t.start();
        while (!m_p.canReadLine()) {
            if (t.elapsed() > timeoutMs || !m_p.waitForReadyRead(static_cast<int>(timeoutMs - t.elapsed())))
                return {};
        }
        return QString::fromUtf8(m_p.readLine()).trimmed();
    }
    QProcess m_p;
    QString m_pid;
};

QString instancePath(const TestInstance& db) {
    return embedded::instanceFile(TestInstance::folder(), db.name());
}

QString areaFile(const TestInstance& db) {
    return instancePath(db).chopped(4) + QStringLiteral(".sqlarea");
}

// One instance serves all tests of this fixture, so the area also holds statements of tests that
// ran earlier. The checks therefore pick their rows by hash, session or text. Tests that count the
// whole area make an instance of their own.
class SqlAreaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        formatSettings().decimalSeparator = u'.';
        instance = std::make_unique<TestInstance>(QStringList{QStringLiteral("resources/zula.sql"),
                                                              QStringLiteral("resources/arda_util.sql"),
                                                              QStringLiteral("resources/demo.sql")});
    }
    static void TearDownTestSuite() { instance.reset(); }
    static std::unique_ptr<TestInstance> instance;
};

std::unique_ptr<TestInstance> SqlAreaTest::instance;

// Where V$SESSION says the probe's session is: its SID and its statements' hashes and addresses.
struct SessionSql {
    QString sid, hash, address, prevHash, prevAddress, command;
};

// Finds the probe's session by its process id, as seen from the session s. Unless just one row is
// found the test fails, but it goes on: value() gives empty strings for what is missing instead of
// reading out of bounds.
SessionSql sessionOf(TOracleSession& s, const Probe& probe) {
    const QStringList row = queryRows(s, QStringLiteral("select sid, sql_hash_value, rawToHex(sql_address), "
                                                        "prev_hash_value, rawToHex(prev_sql_addr), command "
                                                        "from v$session where process = '%1' and "
                                                        "username is not null")
                                             .arg(probe.pid()));
    EXPECT_EQ(row.size(), 1);
    const QStringList f = row.value(0).split(u'|');
    return {f.value(0), f.value(1), f.value(2), f.value(3), f.value(4), f.value(5)};
}

// The probe runs one text three times, then loses its place as current statement to an update. The
// SYSTEM session follows both through the views, using only the hash and address that V$SESSION
// shows.
TEST_F(SqlAreaTest, AStatementOfOneProcessShowsInAnotherWithItsCountsAndWholeText) {
    auto system = instance->logOn(QStringLiteral("SYSTEM"));
    Probe probe(*instance, QStringLiteral("ZULA"));
    // Longer than three pieces, over several lines, with a blank line and characters beyond ASCII.
    const QString text = QStringLiteral(
        "select object_name, object_type, 'čšž' as letters\n"
        "  from all_objects\n"
        "\n"
        " where owner = 'ZULA' and object_type in ('TABLE', 'VIEW', 'SEQUENCE', 'PACKAGE', 'SYNONYM')\n"
        "   and object_name not like 'NO_SUCH_OBJECT_AT_ALL_%' -- counted by the shared SQL area test\n"
        " order by object_name");
    // A piece holds 64 characters and three of them 192, so a text over 200 needs at least four
    // pieces.
    ASSERT_GT(text.size(), 200);
    const QString first = probe.ask(QStringLiteral("Q ") + text);
    ASSERT_TRUE(first.startsWith(QLatin1String("DONE "))) << first.toStdString();
    const qint64 rows = first.section(u' ', 1).toLongLong();
    ASSERT_GT(rows, 0);
    // The text must be the same to the last character to count as the same statement. The repeated
    // answer also shows that the number of rows stayed put, which the sum of rows below relies on.
    EXPECT_EQ(probe.ask(QStringLiteral("Q ") + text), first);
    EXPECT_EQ(probe.ask(QStringLiteral("Q ") + text), first);

    // V$SESSION leads to the statement: same hash and address in V$SQLAREA, V$SQL and the pieces.
    const SessionSql at = sessionOf(*system, probe);
    EXPECT_EQ(at.command, QStringLiteral("3"));
    const QString zulaId =
        queryRows(*system, QStringLiteral("select user_id from dba_users where username = 'ZULA'")).value(0);
    // Three runs of one text make one entry: three executions and parse calls but a single load,
    // and three times the rows of one run. If a run returned 20 rows, rows_processed would be 60.
    EXPECT_EQ(queryRows(*system, QStringLiteral("select executions, parse_calls, rows_processed, loads, "
                                                "invalidations, parsing_user_id, command_type, "
                                                "rawToHex(address) from v$sqlarea where hash_value = %1")
                                     .arg(at.hash)),
              QStringList{QStringLiteral("3|3|%1|1|0|%2|3|%3").arg(rows * 3).arg(zulaId, at.address)});
    EXPECT_EQ(queryRows(*system, QStringLiteral("select sql_text, executions, child_number from v$sql where "
                                                "hash_value = %1 and rawToHex(address) = '%2'")
                                     .arg(at.hash, at.address)),
              QStringList{text.left(1000) + QStringLiteral("|3|0")});
    const QStringList times = queryRows(
        *system,
        QStringLiteral("select first_load_time, buffer_gets, module from v$sqlarea where hash_value = %1")
            .arg(at.hash));
    ASSERT_EQ(times.size(), 1);
    // The time and the number of buffer gets differ from run to run, so only their form is
    // checked, with at least one buffer get. The module must be the name of the probe program, not
    // of the test reading it.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d/\d\d:\d\d:\d\d\|[1-9]\d*\|db_sqlarea_probe$)"))
            .match(times[0])
            .hasMatch())
        << times[0].toStdString();

    // The pieces rebuild the text: with its line breaks, or with blanks for them.
    const QString pieces = QStringLiteral("select sql_text from %1 where hash_value = :h order by piece");
    // Puts the text together again from its pieces in the order of their numbers. It serves both
    // views, which differ only in how they show line breaks.
    auto rebuilt = [&](const char* view) {
        TOracleDataSet ds(system.get());
        ds.SQL = QStringList{pieces.arg(QLatin1String(view))};
        ds.DeclareVariable(QStringLiteral("h"),
                           otString); // a text bind against the number, as the monitor has it
        ds.SetVariable(QStringLiteral("h"), at.hash);
        ds.Open();
        QString whole;
        int count = 0;
        for (; !ds.Eof(); ds.Next(), ++count) {
            const QString piece = ds.Fields(0).AsString();
            EXPECT_LE(piece.size(), 64);
            whole += piece;
        }
        // The number of pieces is the length divided by 64, rounded up: 192 characters give (192 +
        // 63) / 64 = 3, and 193 give 4. So no piece but the last may be short.
        EXPECT_EQ(count, (text.size() + 63) / 64);
        return whole;
    };
    EXPECT_EQ(rebuilt("v$sqltext_with_newlines"), text);
    QString blanks = text;
    blanks.replace(u'\n', u' ');
    EXPECT_EQ(rebuilt("v$sqltext"), blanks);

    // The previous statement: the probe's DML is now the current one, the query the previous one.
    EXPECT_EQ(probe.ask(QStringLiteral("X update t1 set naziv = naziv where 1 = 0")),
              QStringLiteral("DONE 0"));
    const SessionSql after = sessionOf(*system, probe);
    EXPECT_EQ(after.command, QStringLiteral("6"));
    EXPECT_EQ(after.prevHash, at.hash);
    EXPECT_EQ(after.prevAddress, at.address);
    EXPECT_EQ(queryRows(*system, QStringLiteral("select sql_text from v$sqlarea where hash_value = %1 and "
                                                "rawToHex(address) = '%2'")
                                     .arg(after.hash, after.address)),
              QStringList{QStringLiteral("update t1 set naziv = naziv where 1 = 0")});
}

TEST_F(SqlAreaTest, RowsOfDmlAndABlockCountForTheirStatements) {
    auto zula = instance->logOn();
    Probe probe(*instance, QStringLiteral("ZULA"));
    execute(*zula, QStringLiteral("create table sqla_rows (n number)"));
    // The same insert runs twice and adds the two rows of t2 each time. It must show as one
    // statement with 2 executions and 4 rows, while the block after it counts no rows.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(probe.ask(QStringLiteral("X insert into sqla_rows select sifra2 from t2")),
                  QStringLiteral("DONE 2"));
    EXPECT_EQ(probe.ask(QStringLiteral("X begin null; end;")), QStringLiteral("DONE 0"));
    EXPECT_EQ(sessionOf(*zula, probe).command, QStringLiteral("47"));
    EXPECT_EQ(
        queryRows(*zula, QStringLiteral("select executions, rows_processed, command_type from v$sqlarea "
                                        "where sql_text like 'insert into sqla_rows%'")),
        QStringList{QStringLiteral("2|4|2")});
    execute(*zula, QStringLiteral("rollback"));
}

TEST_F(SqlAreaTest, FetchesAndTheMemoryOfAStatementAreCounted) {
    // A query of two rows read to its end twice: three fetch calls each (the last finds no row); a DML
    // statement fetches nothing. Each prepared statement took memory of its own.
    const QString query = QStringLiteral("select sifra2 from t2 where sifra2 in (1, 2) order by 1");
    const QString update = QStringLiteral("update t2 set code_2 = code_2 where sifra2 = 1");
    auto zula = instance->logOn();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(queryRows(*zula, query), (QStringList{"1", "2"}));
    execute(*zula, update);
    // Ends the transaction of the update, so that no row of the shared table t2 stays locked. The
    // statement's counts must not go back with it.
    zula->Rollback();
    // Sorting by command_type puts the query (3) before the update (6). Two runs of three fetches
    // give 6 for the query. The memory's size is not fixed, so only its sign is compared.
    for (const char* view : {"v$sql", "v$sqlarea"})
        EXPECT_EQ(queryRows(*zula, QStringLiteral("select executions, fetches, sign(persistent_mem) from %1 "
                                                  "where sql_text in ('%2', '%3') order by command_type")
                                       .arg(QLatin1String(view), query, update)),
                  (QStringList{"2|6|1", "1|0|1"}))
            << view;
}

// Only the text is examined here: nothing is executed, and the tables named need not exist. The
// cases cover what may stand before or between the deciding words, such as a comment, a
// parenthesis, OR REPLACE, UNIQUE or PUBLIC. A text that fits no command gives 0.
TEST_F(SqlAreaTest, CommandTypesAreOracles) {
    const struct {
        const char* sql;
        int command;
    } cases[] = {
        {"select 1 from dual", 3},
        {"  /* hint */ (select 1 from dual)", 3},
        {"with x as (select 1 from dual) select * from x", 3},
        {"insert into t values (1)", 2},
        {"update t set a = 1", 6},
        {"delete from t", 7},
        {"begin null; end;", 47},
        {"declare x number; begin null; end;", 47},
        {"create table t (a number)", 1},
        {"create unique index i on t (a)", 9},
        {"create or replace view v as select 1 x from dual", 21},
        {"create or replace package body p is end;", 97},
        {"create public synonym s for t", 19},
        {"drop table t", 12},
        {"drop package body p", 99},
        {"alter table t add (b number)", 15},
        {"alter session set nls_date_format = 'DD.MM.YYYY'", 42},
        {"alter system kill session '1,2'", 49},
        {"truncate table t", 85},
        {"grant select on t to u", 17},
        {"commit", 44},
        {"rollback", 45},
        {"lock table t in exclusive mode", 26},
        {"nonsense", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(embedded::commandType(QString::fromUtf8(c.sql)), c.command) << c.sql;
}

TEST_F(SqlAreaTest, OpenCursorsOfASessionAreListedUntilClosed) {
    auto system = instance->logOn(QStringLiteral("SYSTEM"));
    Probe probe(*instance, QStringLiteral("ZULA"));
    // The first condition makes the text easy to tell from others, and the second one finds the
    // tables. The text is longer than 60 characters, so the list shows just its beginning.
    const QString text =
        QStringLiteral("select object_name from all_objects where object_name like 'KEPT_OPEN_BY_THE_PROBE%' "
                       "or object_type = 'TABLE'");
    EXPECT_EQ(probe.ask(QStringLiteral("OPEN ") + text), QStringLiteral("DONE"));
    const QString sid = sessionOf(*system, probe).sid;
    const QString list = QStringLiteral("select user_name, sql_text from v$open_cursor where sid = %1 "
                                        "and sql_text like 'select object_name%'")
                             .arg(sid);
    EXPECT_EQ(queryRows(*system, list), QStringList{QStringLiteral("ZULA|") + text.left(60)});
    // The global view, as the transactions view counts it, and the hash leading to the whole text.
    EXPECT_EQ(queryRows(*system, QStringLiteral("select sid, user_name, count(*) from GV$OPEN_CURSOR where "
                                                "sid = %1 and inst_id = 1 group by sid,user_name")
                                     .arg(sid)),
              QStringList{QStringLiteral("%1|ZULA|1").arg(sid)});
    // The list holds only a cut text, while hash and address together lead to the full one. The
    // single row also shows that the probe has no other cursor open.
    EXPECT_EQ(queryRows(*system, QStringLiteral("select a.sql_text from v$open_cursor c, v$sqlarea a where "
                                                "c.sid = %1 and a.hash_value = c.hash_value and "
                                                "a.address = c.address")
                                     .arg(sid)),
              QStringList{text});
    // The text contains quotes of its own, around 'TABLE' for example, which must be doubled to
    // stand inside a literal.
    EXPECT_EQ(queryRows(*system, QStringLiteral("select users_opening from v$sqlarea where sql_text = '%1'")
                                     .arg(QString(text).replace(u'\'', QStringLiteral("''")))),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(probe.ask(QStringLiteral("CLOSE")), QStringLiteral("DONE"));
    EXPECT_TRUE(queryRows(*system, list).isEmpty());
}

// Two queries on two tables run alike, and then only one of the tables is altered. The untouched
// query is the control: its counts must stay the same to the end.
TEST_F(SqlAreaTest, DdlInvalidatesTheStatementsThatUseTheObject) {
    auto zula = instance->logOn();
    execute(*zula, QStringLiteral("create table sqla_ddl (a number)"));
    execute(*zula, QStringLiteral("create table sqla_other (a number)"));
    const QString uses = QStringLiteral("select a from sqla_ddl where a > 0");
    const QString other = QStringLiteral("select a from sqla_other where a > 0");
    for (int i = 0; i < 2; ++i) {
        queryRows(*zula, uses);
        queryRows(*zula, other);
    }
    execute(*zula, QStringLiteral("alter table sqla_ddl add (b number)"));
    const QString counts =
        QStringLiteral("select sql_text, executions, loads, invalidations from v$sqlarea where sql_text in "
                       "('select a from sqla_ddl where a > 0', 'select a from sqla_other where a > 0') "
                       "order by sql_text");
    // The ALTER marks the statement as invalid but does not load it again, so loads is still 1.
    // Only the next execution brings 3 executions, 2 loads and 1 invalidation.
    EXPECT_EQ(queryRows(*zula, counts),
              (QStringList{uses + QStringLiteral("|2|1|1"), other + QStringLiteral("|2|1|0")}));
    // The next execution loads it again.
    queryRows(*zula, uses);
    EXPECT_EQ(queryRows(*zula, counts),
              (QStringList{uses + QStringLiteral("|3|2|1"), other + QStringLiteral("|2|1|0")}));
    const QStringList library = queryRows(
        *zula, QStringLiteral("select reloads, invalidations, sign(gethitratio), dlm_lock_requests from "
                              "v$librarycache where namespace = 'SQL AREA'"));
    ASSERT_EQ(library.size(), 1);
    const QStringList f = library[0].split(u'|');
    // These counters belong to the whole instance, and other tests of the suite may add to them,
    // so only a lower bound can be checked.
    EXPECT_GE(f.value(0).toInt(), 1);
    EXPECT_GE(f.value(1).toInt(), 1);
    EXPECT_EQ(f.value(3), QStringLiteral("0"));
    // The table in the object cache, with the executions of the statements that use it (the three
    // queries and the ALTER).
    EXPECT_EQ(
        queryRows(*zula, QStringLiteral("select type, namespace, executions, kept from v$db_object_cache "
                                        "where owner = 'ZULA' and name = 'SQLA_DDL'")),
        QStringList{QStringLiteral("TABLE|TABLE/PROCEDURE|4|NO")});
    EXPECT_EQ(
        queryRows(*zula, QStringLiteral("select count(*) from v$db_object_cache where type = 'CURSOR' and "
                                        "name = 'select a from sqla_ddl where a > 0'")),
        QStringList{QStringLiteral("1")});
}

TEST_F(SqlAreaTest, PasswordsNeverReachTheAreaFile) {
    auto system = instance->logOn(QStringLiteral("SYSTEM"));
    execute(*system, QStringLiteral("create user sqla_user identified by Geslo4711xyz"));
    EXPECT_EQ(queryRows(*system, QStringLiteral("select sql_text from v$sqlarea where sql_text like "
                                                "'create user sqla_user%'")),
              QStringList{QStringLiteral("create user sqla_user identified by ********")});
    // The views could hide what is still stored, so the bytes of the file are searched too.
    QFile f(areaFile(*instance));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Finding the masked statement proves that texts lie readable in the file. Without that, the
    // missing password in the next check would say nothing.
    EXPECT_TRUE(bytes.contains("create user sqla_user identified by ********"));
    EXPECT_FALSE(bytes.contains("Geslo4711xyz"));
#ifndef Q_OS_WIN
    // The permission bits are reduced to those of group and others, and none of them may be set:
    // the file may hold the statements of any user.
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                 QFileDevice::WriteOther),
              QFileDevice::Permissions());
#endif
}

TEST_F(SqlAreaTest, AProcessKilledWhileLoadingAStatementLeavesTheAreaUsable) {
    auto system = instance->logOn(QStringLiteral("SYSTEM"));
    const QString before = QStringLiteral("select 'loaded before the kill' from dual");
    queryRows(*system, before);
    {
        Probe probe(*instance, QStringLiteral("ZULA"));
        // HOLD installs a callback that prints HOLDING and then sleeps for good in the middle of
        // loading. Once that line has arrived, the kill is sure to hit the process while its entry
        // is half made.
        ASSERT_EQ(probe.ask(QStringLiteral("HOLD select 'never finished loading' from dual")),
                  QStringLiteral("HOLDING"));
        probe.kill();
    }
    // The dead process's lock is broken and its half-made entry gone; everything else is as it was.
    const QString after = QStringLiteral("select 'loaded after the kill' from dual");
    // The first run has to load a new statement although the dead process never gave its lock
    // back. The second run must find that entry again, which gives 2 executions.
    queryRows(*system, after);
    queryRows(*system, after);
    // "After" sorts before "before", hence the order of the rows. A row for the unfinished
    // statement would match the second pattern and make the comparison fail. This query does not
    // find itself, since it ends in sql_text and not in dual.
    EXPECT_EQ(
        queryRows(*system, QStringLiteral("select sql_text, executions from v$sqlarea where sql_text like "
                                          "'select ''%the kill'' from dual' or sql_text like "
                                          "'%never finished%dual' order by sql_text")),
        (QStringList{after + QStringLiteral("|2"), before + QStringLiteral("|1")}));
    // Another process too.
    Probe other(*instance, QStringLiteral("ZULA"));
    // The text that was never finished now loads as if new. One execution and one load mean that
    // the broken attempt left nothing in the counts.
    EXPECT_EQ(other.ask(QStringLiteral("Q select 'never finished loading' from dual")),
              QStringLiteral("DONE 1"));
    EXPECT_EQ(queryRows(*system, QStringLiteral("select executions, loads from v$sqlarea where sql_text = "
                                                "'select ''never finished loading'' from dual'")),
              QStringList{QStringLiteral("1|1")});
}

TEST(SqlAreaBound, TheLeastRecentlyUsedStatementsLeaveAFullAreaAndCountAReloadWhenBack) {
    formatSettings().decimalSeparator = u'.';
    TestInstance db;
    {
        // An area with room for eight statements, made before any session opens the instance.
        QFile::remove(areaFile(db));
        // The number of places is fixed when the file is made, so any older file is removed first.
        // The sessions opened later work with this size.
        embedded::SqlArea small(instancePath(db), 8);
        ASSERT_EQ(small.capacity(), 8u);
    }
    auto sys = db.logOn(QStringLiteral("SYS"));
    const QString a = QStringLiteral("select 1 a_lru from dual"),
                  b = QStringLiteral("select 2 b_lru from dual");
    const QString check =
        QStringLiteral("select sql_text, loads, executions from v$sqlarea where sql_text in "
                       "('select 1 a_lru from dual', 'select 2 b_lru from dual') order by sql_text");
    // The second run of A makes B the older of the two. With six fillers all eight places are then
    // taken, and the next new statement must push one out.
    queryRows(*sys, a);
    queryRows(*sys, b);
    queryRows(*sys, a); // A used after B
    for (int i = 0; i < 6; ++i)
        queryRows(*sys, QStringLiteral("select %1 filler from dual").arg(i));
    // The area holds A, B and six fillers: loading the check lets B leave, the least recently used.
    EXPECT_EQ(queryRows(*sys, check), QStringList{a + QStringLiteral("|1|2")});
    // By now the check has taken B's old place, and A is the least recently used. B's counts go on
    // from where they stopped, with 2 loads and 2 executions, although it had left the area in
    // between.
    queryRows(*sys, b); // back: A leaves now
    EXPECT_EQ(queryRows(*sys, check), QStringList{b + QStringLiteral("|2|2")});
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select count(*) from v$sqlarea")),
              QStringList{QStringLiteral("8")});
    // Only B was loaded, pushed out and loaded again. The statements seen for the first time are
    // loads but not reloads.
    EXPECT_EQ(
        queryRows(*sys, QStringLiteral("select reloads from v$librarycache where namespace = 'SQL AREA'")),
        QStringList{QStringLiteral("1")});

    // SYS parses as user 0, the owner of its statements' cursors.
    EXPECT_EQ(
        queryRows(*sys, QStringLiteral("select parsing_user_id from v$sqlarea where sql_text = '%1'").arg(b)),
        QStringList{QStringLiteral("0")});
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select owner from v$db_object_cache where name = '%1'").arg(b)),
              QStringList{QStringLiteral("SYS")});

    // A process killed while loading a statement: the entry it had taken is free again for the others.
    {
        Probe probe(db, QStringLiteral("ZULA"));
        ASSERT_EQ(probe.ask(QStringLiteral("HOLD select 'never finished loading' from dual")),
                  QStringLiteral("HOLDING"));
        probe.kill();
    }
    // Eight new statements need every place in the area. If the one taken by the killed process
    // were lost, no more than seven could be found afterwards.
    for (int i = 0; i < 8; ++i)
        queryRows(*sys, QStringLiteral("select %1 second_filler from dual").arg(i));
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select count(*) from v$sqlarea")),
              QStringList{QStringLiteral("8")});
}

// Three processes load far more statements than the 16 places can hold, so entries are replaced
// all the time while they are being read. The hash serves as a checksum: an entry mixed from two
// statements would not match its own.
TEST(SqlAreaBound, ProcessesLoadingAndEvictingAtOnceKeepEveryEntryWhole) {
    formatSettings().decimalSeparator = u'.';
    TestInstance db;
    {
        QFile::remove(areaFile(db));
        embedded::SqlArea small(instancePath(db), 16);
    }
    auto sys = db.logOn(QStringLiteral("SYS"));
    Probe a(db, QStringLiteral("ZULA")), b(db, QStringLiteral("ZULA"));
    constexpr int kEach = 150;
    // The two probes run their statements while this process runs its own and reads the area.
    for (int i = 0; i < kEach; ++i) {
        // Nothing is waited for here, so the commands pile up and the probes work through them
        // while the loop below runs. The texts differ between the processes, and those of probe b
        // also contain a line break.
        a.send(QStringLiteral("Q select %1 as from_probe_a, 'a' || %1 as text_of_a from dual").arg(i));
        b.send(QStringLiteral("Q select %1 as from_probe_b,\n 'b' || %1 as text_of_b from dual").arg(i));
    }
    int checked = 0;
    for (int i = 0; i < kEach; ++i) {
        queryRows(*sys, QStringLiteral("select %1 as from_this_process from dual").arg(i));
        // The area is read in every tenth round, 15 times in all, and the loads go on between the
        // readings.
        if (i % 10) continue;
        TOracleDataSet ds(sys.get());
        ds.SQL = QStringList{QStringLiteral("select sql_text, hash_value from v$sqlarea")};
        ds.Open();
        int rows = 0;
        for (; !ds.Eof(); ds.Next(), ++rows) {
            const QString text = ds.Fields(0).AsString();
            EXPECT_EQ(ds.Fields(1).AsString(), QString::number(embedded::SessionRegistry::hashOf(text)))
                << text.toStdString();
            ++checked;
        }
        EXPECT_LE(rows, 16);
    }
    // Guards against a loop that found no rows and so compared nothing.
    EXPECT_GT(checked, 0);
    // The answers come in the order of the commands. Each query reads one row of dual, so any
    // other line means that a probe failed while the others were loading.
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(a.answer(), QStringLiteral("DONE 1"));
        EXPECT_EQ(b.answer(), QStringLiteral("DONE 1"));
    }
    // Whole afterwards too: the pieces (read in one statement, which loads no other) rebuild each text.
    QMap<QString, QString> whole;
    // Each row is the hash, a bar and a piece. Only the first bar separates, because the texts
    // contain || themselves, and the second call of section keeps everything after it. The pieces
    // arrive in order, so appending them is enough.
    for (const QString& row :
         queryRows(*sys, QStringLiteral("select hash_value, sql_text from "
                                        "v$sqltext_with_newlines order by hash_value, piece")))
        whole[row.section(u'|', 0, 0)] += row.section(u'|', 1);
    // The map has one key per statement, so 16 keys mean a full area with no place lost in the
    // contention.
    EXPECT_EQ(whole.size(), 16);
    for (auto it = whole.cbegin(); it != whole.cend(); ++it)
        EXPECT_EQ(QString::number(embedded::SessionRegistry::hashOf(it.value())), it.key())
            << it.value().toStdString();
}

TEST(SqlAreaBound, ThreadsWithMappingsOfTheirOwnLoadingAtOnceKeepEveryEntryWhole) {
    // Each thread has its own mapping of one small file, as processes have: loads and evictions all the
    // time, while the counters of loaded statements are added to and the entries read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("STRESS.zdb"));
    // Far too small on purpose: i % 20 and i % 7 give 140 different texts in each thread, 560 in
    // all, for 8 places. Nearly every call therefore has to push a statement out.
    constexpr quint32 kRoom = 8;
    { embedded::SqlArea made(path, kRoom); }
    constexpr int kThreads = 4, kRounds = 5000;
    // The threads only count what they find wrong, and the sum is checked after they have ended.
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing it. The rest is
    // captured by reference, which holds because the threads are joined before those variables go
    // away.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // No size is given here, so the area keeps the one it was made with.
            embedded::SqlArea area(path);
            embedded::SqlArea::Ref last;
            for (int i = 0; i < kRounds; ++i) {
                // The texts also vary in length, so a place is reused for shorter and longer ones.
                // For i = 27 the number is 7 and 27 % 7 * 40 gives 240 letters x, while for i = 28
                // there are none.
                const QString text = QStringLiteral("select %1 from thread_%2 where x = '%3'")
                                         .arg(i % 20)
                                         .arg(t)
                                         .arg(QString(i % 7 * 40, u'x'));
                const quint32 hash = embedded::SessionRegistry::hashOf(text);
                last = area.executed(text, hash, last, {});
                // Another thread may have pushed the statement out since the line before. Adding
                // to its counter must then not damage the entry that took its place.
                area.add(last, embedded::SqlArea::Rows, 1);
                if (i % 50 == 0) {
                    const auto all = area.statements();
                    if (all.size() > kRoom) ++bad;
                    for (const auto& s : all)
                        if (embedded::SessionRegistry::hashOf(s.text) != s.hash) ++bad;
                }
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(bad.load(), 0);
    // Opened anew after the threads have ended, so this reads what they left in the file. It must
    // be full, and each entry must match its hash and have been executed at least once.
    embedded::SqlArea area(path);
    const auto all = area.statements();
    EXPECT_EQ(all.size(), kRoom);
    for (const auto& s : all) {
        EXPECT_EQ(embedded::SessionRegistry::hashOf(s.text), s.hash) << s.text.toStdString();
        EXPECT_GE(s.counters[embedded::SqlArea::Executions], 1);
    }
}

} // namespace

namespace {

TEST(SqlAreaUpgrade, AnInstanceOfTheDictionaryBeforeGetsTheViewsWhenOpened) {
    formatSettings().decimalSeparator = u'.';
    // An instance of its own, as its dictionary is cut back below. The columns are deleted before
    // the objects because they are found through the objects' ids.
    TestInstance db;
    // As the engine before the shared SQL area left it: every other view there, these not.
    ASSERT_EQ(zu::test::rewriteInstanceFile(
                  db, "UPDATE zdb_meta SET value = '12' WHERE key = 'dictionary_version';"
                      "DELETE FROM zdb_columns WHERE object_id IN (SELECT object_id FROM zdb_objects WHERE "
                      "object_name IN ('V$SQLAREA', 'V$OPEN_CURSOR'));"
                      "DELETE FROM zdb_objects WHERE object_name IN ('V$SQLAREA', 'V$OPEN_CURSOR');"),
              "");
    // The logon opens the instance and must bring the two views back, since the queries after it
    // name them.
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    // The query finds itself: it is already in the area while it reads the view, and no other
    // statement begins like this.
    EXPECT_EQ(queryRows(*system, QStringLiteral("select count(*) from v$sqlarea where sql_text like "
                                                "'select count(*) from v$sqlarea%'")),
              QStringList{QStringLiteral("1")});
    // This query counts its own open cursor. The result 1 also shows that the cursor of the query
    // before it was closed.
    EXPECT_EQ(
        queryRows(*system, QStringLiteral("select count(*) from v$open_cursor where user_name = 'SYSTEM'")),
        QStringList{QStringLiteral("1")});
}

} // namespace
