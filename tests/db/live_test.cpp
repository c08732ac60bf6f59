// What sessions see of each other, within one process and across processes: V$SESSION, V$PROCESS, the
// lock list, ALTER SYSTEM KILL SESSION and ORA-00028; constraints that involve other rows; the server
// routines that act on the instance.
#include "db/dbtest.h"
#include "db/embedded/instance.h"
#include "support/testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <cstring>
#include <future>
#include <sqlite3.h>
#include <thread>

using namespace zu::db;
using zu::test::errorOf;
using zu::test::execute;
using zu::test::queryRows;
using zu::test::TestInstance;

namespace {

// Another program with one session, driven line by line.
class Probe {
public:
    // Starts the probe program with the instance name, user and password, then blocks until its
    // first line. A good start answers "READY " and the process id, so the text after the first
    // space becomes m_pid. If no line comes, the expectation fails and m_pid stays empty. A fatal
    // ASSERT can't be used here because it returns a value-less return, which a constructor does
    // not allow in GoogleTest.
    Probe(const TestInstance& db, const QString& user) {
        // Keeps the probe's error output out of the channel that line() reads, so a diagnostic
        // message can't be taken for part of an answer.
        m_p.setProcessChannelMode(QProcess::SeparateChannels);
        m_p.start(zu::test::binaryPath(QStringLiteral("db_session_probe")), {db.name(), user, db.password()});
        const QString ready = line();
        EXPECT_TRUE(ready.startsWith(QLatin1String("READY "))) << ready.toStdString();
        m_pid = ready.section(u' ', 1);
    }
    // Does nothing when crash() has already ended the program. Otherwise it asks for an orderly
    // exit, so the session is logged off, and kills the program only after ten seconds without
    // one. A probe left running would keep its session and its locks in the instance the next
    // tests share.
    ~Probe() {
        if (m_p.state() == QProcess::Running) {
            m_p.write("EXIT\n");
            if (!m_p.waitForFinished(10000)) m_p.kill();
        }
    }
    const QString& pid() const { return m_pid; }
    // Sends a command; the answer (ROW lines then DONE/ERROR) as lines.
    QStringList ask(const QString& command, int timeoutMs = 20000) {
        // Answers are matched to commands by order alone. A command given to send() must therefore
        // be collected with answer() before the next ask(), which would otherwise return the
        // earlier command's answer.
        send(command);
        return answer(timeoutMs);
    }
    // Passes a command on without waiting for its answer, so a test can go on while the probe is
    // blocked behind a lock and collect the result later with answer(). The line end is what
    // completes the command for the probe.
    void send(const QString& command) {
        m_p.write((command + u'\n').toUtf8());
        // No event loop runs in these tests, so the bytes would stay in QProcess's buffer until
        // some later waiting call. The probe would then start its statement only at that moment.
        m_p.waitForBytesWritten(5000);
    }
    // Collects lines up to and including the one that starts with DONE or ERROR. An empty line
    // also ends the loop, because line() returns empty text on a timeout or when the program has
    // ended. That empty entry stays in the list, so a missing answer fails the caller's comparison
    // instead of hanging. The time limit applies to each line, not to the whole answer.
    QStringList answer(int timeoutMs = 20000) {
        QStringList out;
        for (;;) {
            const QString l = line(timeoutMs);
            out << l;
            if (l.isEmpty() || l.startsWith(QLatin1String("DONE")) || l.startsWith(QLatin1String("ERROR")))
                return out;
        }
    }
    void quit() {
        m_p.write("EXIT\n");
        m_p.waitForFinished(10000);
    }
    // Ends the program without letting it log off.
    void crash() {
        m_p.kill();
        // Waits until the process is really gone, because the tests query right afterwards for the
        // slot and the locks its end must release.
        m_p.waitForFinished(10000);
    }

private:
    // Returns one line without its line end, or empty text when none is complete in time or the
    // program has ended. Data can arrive in pieces, so the loop waits again until a full line is
    // there. The time already spent is taken off each wait: with a limit of 20000 ms and 5000 ms
    // gone, the next wait lasts at most 15000 ms.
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
    // The probe's operating system process id, kept as the text it printed because the tests bind
    // it or put it into SQL as a string.
    QString m_pid;
};

// The tests of this suite share one instance, made once from the scripts. Each must therefore end
// its transactions and remove the rows, tables and users it made: other tests count the sessions
// of a user, expect an empty lock list and expect LARGERB to be offline at their start.
class Live : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        formatSettings().decimalSeparator = u'.';
        instance = std::make_unique<TestInstance>(QStringList{QStringLiteral("resources/zula.sql"),
                                                              QStringLiteral("resources/arda_util.sql"),
                                                              QStringLiteral("resources/demo.sql")});
    }
    // Releases the instance while the test program is still fully alive, instead of leaving it to
    // static destruction, whose order across source files is not defined.
    static void TearDownTestSuite() { instance.reset(); }
    static std::unique_ptr<TestInstance> instance;
};

std::unique_ptr<TestInstance> Live::instance;

// Builds the path of the sessions file from that of the instance file by replacing its last four
// characters. This holds only while the instance file's name ends in a dot and three letters; a
// longer extension would leave part of itself in the name.
QString sessionsFile(const TestInstance& db) {
    return zu::db::embedded::instanceFile(TestInstance::folder(), db.name()).chopped(4) +
           QStringLiteral(".sessions");
}

// Whether the raw bytes of a file hold a text (as the registry keeps it, UTF-16, or as UTF-8).
bool fileHolds(const QString& path, const QString& text) {
    QFile f(path);
    // Returning false alone would satisfy the many EXPECT_FALSE checks that use this function, so
    // an unreadable file is also recorded as a test failure.
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    // Takes the text as it lies in memory, in the machine's byte order. The size counts UTF-16
    // units of two bytes each, so "Tretja3" with 7 units is searched for as 14 bytes.
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // Both forms are needed: plain letters in UTF-16 have a zero byte between them, so a search
    // for the UTF-8 bytes would miss them, and the other way round.
    return bytes.contains(utf16) || bytes.contains(text.toUtf8());
}

// Follows one session of another program from being listed to being killed. The refused kills need
// the victim alive with its true SID and serial number, so they all come before the kill that
// succeeds. The views are read by SYSTEM, and the effect on the victim is read from the probe's
// own answers.
TEST_F(Live, TwoProcessesSeeEachOtherAndOneKillsTheOther) {
    auto system = instance->logOn(QStringLiteral("SYSTEM"));
    Probe probe(*instance, QStringLiteral("ZULA"));
    // The probe's session, found by its process id, as the session monitor lists sessions.
    TOracleDataSet ds(system.get());
    ds.SQL << QStringLiteral("select SID, serial#, username, status, program, rawToHex(PADDR) PADDR")
           << QStringLiteral("from v$session where process = :pid and not username is null");
    ds.DeclareVariable(QStringLiteral("pid"), otString);
    ds.SetVariable(QStringLiteral("pid"), probe.pid());
    ds.Open();
    // Must be fatal: the SID and serial number read next are used in every kill below and mean
    // nothing without a row.
    ASSERT_FALSE(ds.Eof());
    const QString sid = ds.FieldByName(QStringLiteral("SID")).AsString();
    const QString serial = ds.FieldByName(QStringLiteral("SERIAL#")).AsString();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("USERNAME")).AsString(), QStringLiteral("ZULA"));
    // The probe has reported READY and waits for a command, so its session is logged on but not in
    // a call.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("STATUS")).AsString(), QStringLiteral("INACTIVE"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("PROGRAM")).AsString(), QStringLiteral("db_session_probe"));
    // Its process, by the address text (a RAW column against a string bind).
    TOracleDataSet proc(system.get());
    proc.SQL = QStringList{QStringLiteral("select spid from v$process where addr=:adresa")};
    proc.DeclareVariable(QStringLiteral("adresa"), otString);
    proc.SetVariable(QStringLiteral("adresa"), ds.FieldByName(QStringLiteral("PADDR")).AsString());
    proc.Open();
    // A server process of its own (it names the session's trace file), not the program's process id.
    const QString spid = proc.FieldByName(QStringLiteral("SPID")).AsString();
    EXPECT_GE(spid.toLongLong(), 10000);
    EXPECT_NE(spid, probe.pid());
    // The number must belong to a single row, otherwise it could not tell one server process from
    // another.
    EXPECT_EQ(
        queryRows(*system, QStringLiteral("select count(*) from v$process where spid = '%1'").arg(spid)),
        QStringList{"1"});
    // The probe sees this process's session too.
    EXPECT_EQ(probe.ask(QStringLiteral(
                  "Q select count(*) from v$session where username = 'SYSTEM' and status = 'INACTIVE'")),
              (QStringList{"ROW 1", "DONE"}));

    // Kill errors first.
    struct Bad {
        // What goes between the quotes of ALTER SYSTEM KILL SESSION: the SID, a comma and the
        // serial number.
        QString target;
        const char* error;
    };
    // The three targets fail for different reasons. "x" is not a number, so the text itself is
    // refused. The second names a live SID with a serial number one too high: for a session 12,5
    // it asks for 12,6, which must not hit the session that now has SID 12. The third names a SID
    // that no session has.
    const Bad bad[] = {
        {QStringLiteral("x,1"), "ORA-00026: missing or invalid session ID"},
        {sid + QStringLiteral(",") + QString::number(serial.toInt() + 1),
         "ORA-00030: User session ID does not exist."},
        {QStringLiteral("999,1"), "ORA-00030: User session ID does not exist."},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(errorOf(*system, QStringLiteral("ALTER SYSTEM KILL SESSION '%1'").arg(b.target)),
                  QString::fromUtf8(b.error));
    auto zula = instance->logOn(QStringLiteral("ZULA"));
    // The target is right and alive, so the missing privilege is the only reason left for the
    // refusal. It also shows that owning the same user name as the victim gives no right to kill
    // it.
    EXPECT_EQ(errorOf(*zula, QStringLiteral("ALTER SYSTEM KILL SESSION '%1,%2'").arg(sid, serial)),
              QStringLiteral("ORA-01031: insufficient privileges"));
    // While it reads the view, the SYSTEM session is in a call and so shows as ACTIVE. That is how
    // it finds its own SID and serial number.
    const QString own =
        queryRows(*system,
                  QStringLiteral("select sid || ',' || serial# from v$session where status = 'ACTIVE' "
                                 "and username = 'SYSTEM'"))
            .value(0);
    EXPECT_EQ(errorOf(*system, QStringLiteral("ALTER SYSTEM KILL SESSION '%1'").arg(own)),
              QStringLiteral("ORA-00027: cannot kill current session"));

    // The kill: the probe learns it at its next call, and is logged off after.
    execute(*system, QStringLiteral("ALTER SYSTEM KILL SESSION '%1,%2' IMMEDIATE").arg(sid, serial));
    // The killed session is still listed, now as KILLED. That is why the second kill below finds
    // it and answers ORA-00031, where an unknown session would give ORA-00030.
    EXPECT_EQ(queryRows(*system, QStringLiteral("select status from v$session where sid = %1").arg(sid)),
              QStringList{"KILLED"});
    EXPECT_EQ(errorOf(*system, QStringLiteral("ALTER SYSTEM KILL SESSION '%1,%2'").arg(sid, serial)),
              QStringLiteral("ORA-00031: session marked for kill"));
    // ORA-00028 is reported once, on the victim's first call after the kill. That call ends the
    // session, so the next one finds no logon and gets ORA-01012.
    EXPECT_EQ(probe.ask(QStringLiteral("Q select 1 from dual")),
              QStringList{"ERROR ORA-00028: your session has been killed"});
    EXPECT_EQ(probe.ask(QStringLiteral("Q select 1 from dual")),
              QStringList{"ERROR ORA-01012: not logged on"});
    // With the victim told and logged off, its row must be gone from the view as well.
    EXPECT_TRUE(
        queryRows(*system, QStringLiteral("select sid from v$session where sid = %1").arg(sid)).isEmpty());
}

// The session of this process stays logged on throughout, while another process creates, fills and
// drops the table. Whatever it remembers of the dictionary must be renewed at its next statement,
// in both directions: a name once unknown must be found, and a name once known must be missed.
TEST_F(Live, TablesAnotherProcessCreatesAreThereAtTheNextStatement) {
    // The failing select comes first on purpose, so this session has already looked the name up in
    // vain before the other process creates the table.
    auto zula = instance->logOn();
    EXPECT_TRUE(errorOf(*zula, QStringLiteral("select * from zula.made_elsewhere"))
                    .startsWith(QLatin1String("ORA-00942")));
    Probe other(*instance, QStringLiteral("ZULA"));
    EXPECT_EQ(other.ask(QStringLiteral("X create table zula.made_elsewhere (a number(3), b varchar2(5))")),
              QStringList{"DONE 0"});
    EXPECT_EQ(other.ask(QStringLiteral("X insert into zula.made_elsewhere values (1, 'x')")),
              QStringList{"DONE 1"});
    // Until this commit the row is visible only to the probe's session, and the select below would
    // come back empty.
    EXPECT_EQ(other.ask(QStringLiteral("COMMIT")), QStringList{"DONE"});
    EXPECT_EQ(queryRows(*zula, QStringLiteral("select a, b from zula.made_elsewhere")), QStringList{"1|x"});
    EXPECT_EQ(other.ask(QStringLiteral("X drop table zula.made_elsewhere")), QStringList{"DONE 0"});
    EXPECT_TRUE(errorOf(*zula, QStringLiteral("select * from zula.made_elsewhere"))
                    .startsWith(QLatin1String("ORA-00942")));
}

// Victim and killer are sessions of the same process and the same thread here. The victim can
// therefore make no call of its own between the kill and the insert that follows, so the kill
// itself has to undo its work and free its lock.
TEST_F(Live, AKilledSessionInThisProcessLosesItsWorkAtOnce) {
    auto system = instance->logOn(QStringLiteral("SYSTEM"));
    auto victim = instance->logOn(QStringLiteral("ZULA"));
    execute(*victim, QStringLiteral("insert into zula.t2 values (77, 'V')"));
    const QStringList ids = queryRows(
        *system, QStringLiteral("select sid || ',' || serial# from v$session where username = 'ZULA'"));
    ASSERT_EQ(ids.size(), 1);
    // A transaction address shows that the victim really has an open transaction. Without one, the
    // checks after the kill would pass even if a kill released nothing.
    EXPECT_FALSE(queryRows(*system, QStringLiteral("select taddr from v$session where username = 'ZULA'"))
                     .value(0)
                     .isEmpty());
    execute(*system, QStringLiteral("alter system kill session '%1'").arg(ids[0]));
    // Its lock is gone: this session can write the same row.
    execute(*system, QStringLiteral("insert into zula.t2 values (77, 'S')"));
    system->Commit();
    EXPECT_EQ(errorOf(*victim, QStringLiteral("select 1 from dual")),
              QStringLiteral("ORA-00028: your session has been killed"));
    // Only 'S' may come back. A 'V' would mean that the killed session's uncommitted insert had
    // survived.
    EXPECT_EQ(queryRows(*system, QStringLiteral("select code_2 from zula.t2 where sifra2 = 77")),
              QStringList{"S"});
    // Later tests use the same tables, so the row is removed and the removal committed.
    execute(*system, QStringLiteral("delete from zula.t2 where sifra2 = 77"));
    system->Commit();
}

// Checks the text of arda_util.showlock, first with a holder only and then with a writer of
// another process waiting behind it. With "N" the function lists the rows of open transactions,
// with "Y" only those that somebody waits for.
TEST_F(Live, LockListShowsTheRowsOfOpenTransactionsAndWhoWaits) {
    auto zula = instance->logOn(QStringLiteral("ZULA"));
    TOracleQuery showlock(zula.get());
    showlock.SQL << QStringLiteral("begin") << QStringLiteral("  :result:=arda_util.showlock(:samowait);")
                 << QStringLiteral("end;");
    showlock.DeclareVariable(QStringLiteral("result"), otString);
    showlock.DeclareVariable(QStringLiteral("samowait"), otString);
    // Runs the same prepared block again with another argument, so successive calls differ only in
    // samowait and in the state of the instance.
    auto locks = [&](const char* samowait) {
        showlock.SetVariable(QStringLiteral("samowait"), QString::fromLatin1(samowait));
        showlock.Execute();
        return showlock.GetVariable(QStringLiteral("result")).AsString();
    };
    // A starting point with no open transaction. If an earlier test had left one, the count of one
    // record below would mean nothing.
    EXPECT_EQ(locks("N"), QString());
    // The holder is another user than the owner of the table, so the record's user field and owner
    // field can be told apart: ARDA_UTIL holds, ZULA owns.
    auto holder = instance->logOn(QStringLiteral("ARDA_UTIL"));
    execute(*holder, QStringLiteral("update zula.t1 set naziv = 'zaklenjeno' where code_1 = 'X2'"));
    const QString list = locks("N");
    const QStringList records = list.split(QStringLiteral("##"), Qt::SkipEmptyParts);
    ASSERT_EQ(records.size(), 1) << list.toStdString();
    // Records are separated by "##" and fields by "#*". By position the fields checked here are 0
    // the holder's user, 1 the table, 2 the SID, 4 the ROWID, 5 the table's owner and 7 the serial
    // number.
    const QStringList f = records[0].split(QStringLiteral("#*"));
    ASSERT_EQ(f.size(), 8);
    EXPECT_EQ(f[0], QStringLiteral("ARDA_UTIL"));
    // The last field is the holder's serial#: the lock page kills SID (third field) with it.
    EXPECT_EQ(f[7], queryRows(*zula, QStringLiteral("select serial# from v$session where username = "
                                                    "'ARDA_UTIL'"))
                        .value(0));
    EXPECT_EQ(f[1], QStringLiteral("T1"));
    EXPECT_EQ(f[5], QStringLiteral("ZULA"));
    // Owner, table and ROWID from the record are put together into a select, so the record is
    // tested by whether it leads back to the changed row X2.
    EXPECT_EQ(
        queryRows(*zula, QStringLiteral("select code_1 from %1.%2 where ROWID='%3'").arg(f[5], f[1], f[4])),
        QStringList{"X2"});
    EXPECT_EQ(queryRows(*zula, QStringLiteral("select username from v$session where sid = %1").arg(f[2])),
              QStringList{"ARDA_UTIL"});
    EXPECT_EQ(locks("Y"), QString()); // nobody waits yet
    // A writer in another process waits for the open transaction.
    Probe waiter(*instance, QStringLiteral("ZULA"));
    // Sent without collecting the answer, because the insert can't finish while the holder's
    // transaction is open. It waits although it writes T2 and the holder changed T1: the wait is
    // for the transaction, not for a particular row.
    waiter.send(QStringLiteral("X insert into zula.t2 values (88, 'W')"));
    QElapsedTimer t;
    t.start();
    bool waiting = false;
    // The probe needs some time to reach its wait, so the view is polled every 50 ms for up to 8
    // seconds instead of being read once.
    while (!waiting && t.elapsed() < 8000) {
        waiting = !queryRows(*zula, QStringLiteral("select sid from v$session where lockwait is not null"))
                       .isEmpty();
        if (!waiting) QThread::msleep(50);
    }
    EXPECT_TRUE(waiting);
    // The whole text is split here, not a single record. Index 4 still is the ROWID of the first
    // record, because the first "##" comes only after that record's eighth field.
    EXPECT_EQ(locks("Y").split(QStringLiteral("#*")).value(4), f[4]); // the same row, now that someone waits
    // Ending the holder's transaction lets the blocked insert go through, which the next line sees
    // as the answer to the command sent earlier.
    holder->Rollback();
    EXPECT_EQ(waiter.answer(), QStringList{"DONE 1"});
    // The waiter now has an open transaction itself. It must end before the lock list can be empty
    // again.
    EXPECT_EQ(waiter.ask(QStringLiteral("ROLLBACK")), QStringList{"DONE"});
    EXPECT_EQ(locks("N"), QString());
}

TEST_F(Live, ForeignKeysAndChecksAreEnforcedWithOraclesMessages) {
    // The constraints are named because the names appear in the expected messages. The child's
    // primary key is left unnamed on purpose, so it gets a generated name that the dictionary
    // check below can look at. Parent 1 with child 1 gives the delete case a row that is still
    // referred to.
    instance->run(QStringLiteral(
        "CREATE TABLE ZULA.PARENT_X (ID NUMBER(5) CONSTRAINT PK_PARENT_X PRIMARY KEY, STAT CHAR(1) DEFAULT "
        "'1',\n"
        "  CONSTRAINT CK_PARENT_STAT CHECK (STAT IN ('0','1')));\n"
        "CREATE TABLE ZULA.CHILD_X (ID NUMBER(5) PRIMARY KEY, PARENT NUMBER(5),\n"
        "  CONSTRAINT FK_CHILD_PARENT FOREIGN KEY (PARENT) REFERENCES ZULA.PARENT_X (ID));\n"
        "INSERT INTO ZULA.PARENT_X (ID) VALUES (1);\nINSERT INTO ZULA.CHILD_X VALUES (1, 1);\nCOMMIT;\n"));
    auto zula = instance->logOn();
    struct Case {
        const char* sql;
        const char* error;
    };
    // One statement for each way to break the rules: a child without a parent, a parent that still
    // has a child, a value outside the check's list, and dropping a table that a foreign key
    // points to. Each must fail and leave the rows as they were.
    const Case cases[] = {
        {"insert into zula.child_x values (2, 5)",
         "ORA-02291: integrity constraint (ZULA.FK_CHILD_PARENT) violated - parent key not found"},
        {"delete from zula.parent_x where id = 1",
         "ORA-02292: integrity constraint (ZULA.FK_CHILD_PARENT) violated - child record found"},
        {"insert into zula.parent_x (id, stat) values (2, 'x')",
         "ORA-02290: check constraint (ZULA.CK_PARENT_STAT) violated"},
        {"drop table zula.parent_x", "ORA-02449: unique/primary keys in table referenced by foreign keys"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(*zula, QString::fromUtf8(c.sql)), QString::fromUtf8(c.error)) << c.sql;
    // The counterpart of the first case: once parent 2 exists, a child that refers to it is
    // accepted. The status is left out, so the default '1' has to satisfy the check constraint.
    execute(*zula, QStringLiteral("insert into zula.parent_x (id) values (2)"));
    execute(*zula, QStringLiteral("insert into zula.child_x values (2, 2)"));
    zula->Commit();
    // Ordered by type, 'P' comes before 'R'. The generated name can't be known in advance, so the
    // expected text is put together from "SYS_C" and what follows those five characters in the
    // dictionary. A primary key refers to no other constraint, which leaves its last field empty
    // after the bar.
    EXPECT_EQ(queryRows(*zula,
                        QStringLiteral(
                            "select constraint_name, constraint_type, r_constraint_name from dba_constraints "
                            "where table_name = 'CHILD_X' order by constraint_type")),
              (QStringList{"SYS_C" +
                               queryRows(*zula, QStringLiteral(
                                                    "select substr(constraint_name, 6) from dba_constraints "
                                                    "where table_name = 'CHILD_X' and constraint_type = 'P'"))
                                   .value(0) +
                               "|P|",
                           "FK_CHILD_PARENT|R|PK_PARENT_X"}));
    // CASCADE CONSTRAINTS takes the child's key away with the parent.
    execute(*zula, QStringLiteral("drop table zula.parent_x cascade constraints"));
    // No parent 42 ever existed, so this insert passes only if the foreign key went away with the
    // parent table.
    execute(*zula, QStringLiteral("insert into zula.child_x values (3, 42)"));
    execute(*zula, QStringLiteral("drop table zula.child_x"));
}

// Looks into the raw bytes of the sessions file as well as at the view, since a text hidden from
// V$SESSION could still lie on disk. The first half covers passwords inside statements, the second
// what remains of a session after each of three ways to end it.
TEST_F(Live, PasswordsNeverReachTheSessionsFileAndAnEndedSessionLeavesNothingThere) {
    const QString file = sessionsFile(*instance);
    auto sys = instance->logOn(QStringLiteral("SYS"));
    struct Case {
        const char* sql;
        const char* secret;
    };
    // Three ways to write a password: as a plain word, in quotes with a space inside, and on a
    // line of its own with another clause after it. For the quoted one only the part after the
    // space is searched, which would catch masking that stops at the first space.
    const Case cases[] = {
        {"CREATE USER PWSHOWN IDENTIFIED BY Skrivnost1", "Skrivnost1"},
        {"alter user pwshown identified by \"Druga Skrivnost2\"", "Skrivnost2"},
        {"ALTER USER PWSHOWN\n  IDENTIFIED BY\n  Tretja3 ACCOUNT UNLOCK", "Tretja3"},
    };
    for (const Case& c : cases) {
        execute(*sys, QString::fromUtf8(c.sql));
        const QString secret = QString::fromUtf8(c.secret);
        EXPECT_FALSE(fileHolds(file, secret)) << c.sql;
        EXPECT_FALSE(queryRows(*sys, QStringLiteral("select * from v$session")).join(u'\n').contains(secret))
            << c.sql;
    }
    // The statement is there, masked, while its session lives.
    EXPECT_TRUE(fileHolds(file, QStringLiteral("ACCOUNT UNLOCK")));
    // Read together with the check before it: the rest of the statement is kept while the password
    // inside it is not.
    EXPECT_FALSE(fileHolds(file, QStringLiteral("Tretja3")));
    // The new user needs this role to log on further down.
    execute(*sys, QStringLiteral("GRANT CONNECT TO PWSHOWN"));
    // The GRANT's text names PWSHOWN too, and the file must not hold that name once the user has
    // logged off below. SYS therefore runs another statement first.
    queryRows(*sys, QStringLiteral("select 1 from dual"));

    // A session's slot keeps nothing of it after log-off, a kill or the end of its process.
    auto user = instance->logOn(QStringLiteral("PWSHOWN"), QStringLiteral("Tretja3"));
    // The literal is a marker that occurs nowhere else, so finding it in the file can only come
    // from this session's statement.
    queryRows(*user, QStringLiteral("select 'ZNAK_ODJAVA' from dual"));
    // The presence checks matter as much as the absence checks after log-off: without them the
    // test would also pass if statements never reached the file.
    EXPECT_TRUE(fileHolds(file, QStringLiteral("ZNAK_ODJAVA")));
    EXPECT_TRUE(fileHolds(file, QStringLiteral("PWSHOWN")));
    user->LogOff();
    EXPECT_FALSE(fileHolds(file, QStringLiteral("ZNAK_ODJAVA")));
    EXPECT_FALSE(fileHolds(file, QStringLiteral("PWSHOWN")));

    auto victim = instance->logOn(QStringLiteral("ZULA"));
    queryRows(*victim, QStringLiteral("select 'ZNAK_UBIT' from dual"));
    EXPECT_TRUE(fileHolds(file, QStringLiteral("ZNAK_UBIT")));
    const QString id = queryRows(*sys, QStringLiteral("select sid || ',' || serial# from v$session where "
                                                      "username = 'ZULA'"))
                           .value(0);
    execute(*sys, QStringLiteral("alter system kill session '%1'").arg(id));
    // The victim belongs to this process and has made no call since the kill, so its slot has to
    // be cleared by the kill itself.
    EXPECT_FALSE(fileHolds(file, QStringLiteral("ZNAK_UBIT")));

    Probe probe(*instance, QStringLiteral("ZULA"));
    EXPECT_EQ(probe.ask(QStringLiteral("Q select 'ZNAK_PROCES' from dual")),
              (QStringList{"ROW ZNAK_PROCES", "DONE"}));
    EXPECT_TRUE(fileHolds(file, QStringLiteral("ZNAK_PROCES")));
    // The probe gets no chance to clear its slot, so this covers the case in which somebody else
    // has to do it.
    probe.crash();
    queryRows(*sys, QStringLiteral("select sid from v$session")); // the next reader frees the slot
    EXPECT_FALSE(fileHolds(file, QStringLiteral("ZNAK_PROCES")));
    execute(*sys, QStringLiteral("drop user pwshown"));
}

#ifdef Q_OS_UNIX
TEST(LiveFiles, TheFilesOfAnInstanceAreTheOwnersOnly) {
    // Uses an instance of its own because the test changes the permissions of its files.
    TestInstance db;
    const QString zdb = zu::db::embedded::instanceFile(TestInstance::folder(), db.name());
    // The -wal and -shm files are SQLite's companions of an open database and are normally removed
    // when the last connection closes. That is why both checks run while a session is logged on.
    const QStringList files{zdb, zdb + QStringLiteral("-wal"), zdb + QStringLiteral("-shm"),
                            sessionsFile(db)};
    const QString dump = QDir(TestInstance::folder()).filePath(db.name() + QStringLiteral("_udump"));
    // The bits of the group and of everybody else. Masking with them leaves the owner's own bits
    // out of the comparison.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The fatal check for a missing file leaves only this lambda, not the test. The argument says
    // at which of the two moments a wrong permission was found.
    auto check = [&](const char* when) {
        for (const QString& f : files + QStringList{dump}) {
            ASSERT_TRUE(QFileInfo::exists(f)) << f.toStdString();
            EXPECT_EQ(QFileInfo(f).permissions() & others, QFileDevice::Permissions())
                << f.toStdString() << " " << when;
        }
    };
    {
        // The inner block ends this session, so the logon after it opens the instance anew and has
        // to restore the loosened permissions.
        auto zula = db.logOn();
        check("made");
        // Files an earlier engine left readable by everyone are closed when their owner opens them.
        for (const QString& f : files)
            QFile::setPermissions(f, QFileInfo(f).permissions() | QFileDevice::ReadGroup |
                                         QFileDevice::ReadOther);
    }
    auto zula = db.logOn();
    check("opened");
}
#endif

TEST(LiveUpgrade, AnInstanceFromAnEarlierEngineGetsTheNewViewsWhenOpened) {
    // A private instance, since its dictionary is rewritten below. No session is logged on while
    // that happens, so the next logon is the one that opens the old state.
    TestInstance db;
    // Take the instance back to the first dictionary: no live views, no rollback segments.
    ASSERT_EQ(zu::test::rewriteInstanceFile(
                  db, "UPDATE zdb_meta SET value = '1' WHERE key = 'dictionary_version';"
                      "DELETE FROM zdb_columns WHERE object_id IN (SELECT object_id FROM zdb_objects WHERE "
                      "object_name IN ('V$SESSION', 'V$PROCESS', 'DBA_ROLLBACK_SEGS', 'V$ROLLNAME'));"
                      "DELETE FROM zdb_objects WHERE object_name IN ('V$SESSION', 'V$PROCESS', "
                      "'DBA_ROLLBACK_SEGS', 'V$ROLLNAME');"
                      "DROP VIEW \"SYS.DBA_ROLLBACK_SEGS\"; DROP VIEW \"SYS.V$ROLLNAME\"; DROP TABLE "
                      "zdb_rollback_segs;"
                      "DELETE FROM zdb_synonyms WHERE table_name = 'DBMS_APPLICATION_INFO';"
                      "DELETE FROM zdb_objects WHERE object_name = 'DBMS_APPLICATION_INFO';"),
              "");
    // The upgrade is not called by name: it has to happen as part of this logon. The checks after
    // it cover a live view, a view backed by a table and a package, because the rewrite above
    // removed something of each kind.
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    EXPECT_EQ(queryRows(*system, QStringLiteral("select username from v$session where username is not null")),
              QStringList{"SYSTEM"});
    // The rewrite dropped both the view and the table behind it, so a row for LARGERB means the
    // segments were created again, in their initial OFFLINE state.
    EXPECT_EQ(queryRows(*system, QStringLiteral(
                                     "select status from dba_rollback_segs where segment_name = 'LARGERB'")),
              QStringList{"OFFLINE"});
    // Works only if both the package's object and its synonym are back, since the name is used
    // without an owner. Reading the action afterwards shows that the call had its effect.
    execute(*system, QStringLiteral("begin dbms_application_info.set_action('Nadgradnja'); end;"));
    EXPECT_EQ(queryRows(*system, QStringLiteral("select action from v$session where username = 'SYSTEM'")),
              QStringList{"Nadgradnja"});
}

TEST(LiveUpgrade, AnInstanceOfTheSecondDictionaryGetsAllIndexesWhenOpened) {
    TestInstance db;
    // The second dictionary had the DBA_ index views only (the general refresh reads the ALL_ ones).
    ASSERT_EQ(zu::test::rewriteInstanceFile(
                  db, "UPDATE zdb_meta SET value = '2' WHERE key = 'dictionary_version';"
                      "DELETE FROM zdb_columns WHERE object_id IN (SELECT object_id FROM zdb_objects WHERE "
                      "object_name IN ('ALL_INDEXES', 'ALL_IND_COLUMNS'));"
                      "DELETE FROM zdb_objects WHERE object_name IN ('ALL_INDEXES', 'ALL_IND_COLUMNS');"
                      "DROP VIEW \"SYS.ALL_INDEXES\"; DROP VIEW \"SYS.ALL_IND_COLUMNS\";"),
              "");
    auto zula = db.logOn();
    // The primary key brings an index with it, so the restored views have something to show
    // without a separate CREATE INDEX.
    execute(*zula, QStringLiteral("create table zula.t (a number primary key, b varchar2(10))"));
    // Joins the two views the rewrite removed, so the answer "A" needs both to be back and to
    // agree on the index name.
    EXPECT_EQ(queryRows(*zula, QStringLiteral("select c.column_name from all_indexes i, all_ind_columns c "
                                              "where i.table_name = 'T' and c.index_name = i.index_name")),
              QStringList{"A"});
}

// The segment is switched on and off through arda_util's own routine, and the result is read from
// the dictionary. The test starts from OFFLINE and returns to it, because the segment belongs to
// the shared instance and other tests count on that state.
TEST_F(Live, LargeRollbackSegmentSwitchesOnAndOff) {
    auto zula = instance->logOn(QStringLiteral("ARDA_UTIL"));
    auto status = [&] {
        return queryRows(
            *zula, QStringLiteral("select status from dba_rollback_segs where segment_name = 'LARGERB'"));
    };
    EXPECT_EQ(status(), QStringList{"OFFLINE"});
    execute(*zula, QStringLiteral("begin\narda_util.activateLARGERB('LARGERB','ONLINE');\nend;"));
    EXPECT_EQ(status(), QStringList{"ONLINE"});
    // DBA_ROLLBACK_SEGS lists the segment in either state, whereas V$ROLLNAME is checked here for
    // showing it once it is online.
    EXPECT_EQ(queryRows(*zula, QStringLiteral("select count(*) from v$rollname where name = 'LARGERB'")),
              QStringList{"1"});
    execute(*zula, QStringLiteral("begin\narda_util.activateLARGERB('LARGERB','OFFLINE');\nend;"));
    EXPECT_EQ(status(), QStringList{"OFFLINE"});
    try {
        execute(*zula, QStringLiteral("begin\narda_util.activateLARGERB('NOSUCH','ONLINE');\nend;"));
        // Reached only if the call above raised nothing, which would otherwise let the test pass
        // without checking any message.
        ADD_FAILURE() << "no error";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("ORA-01534: rollback segment 'NOSUCH' doesn't exist\nORA-06512: at line 2"));
    }
    TOracleQuery perform(zula.get());
    perform.SQL << QStringLiteral("begin")
                << QStringLiteral("  :result:=arda_util.arda_perform(:loops,:interval);")
                << QStringLiteral("end;");
    perform.DeclareVariable(QStringLiteral("result"), otString);
    perform.DeclareVariable(QStringLiteral("loops"), otInteger);
    perform.DeclareVariable(QStringLiteral("interval"), otInteger);
    perform.SetVariable(QStringLiteral("loops"), 2);
    perform.SetVariable(QStringLiteral("interval"), 0);
    perform.Execute();
    EXPECT_EQ(perform.GetVariable(QStringLiteral("result")).AsString().count(u'\n'), 3);
}

} // namespace

namespace {

// A statistic of one session (V$SESSTAT) or of the instance (V$SYSSTAT, sid 0), as the reader sees it.
qint64 statistic(TOracleSession& reader, const QString& name, int sid = 0) {
    // SID 0 chooses the instance-wide view, any other SID the figures of that session. V$SESSTAT
    // holds only the statistic's number, so the name is found through a join with V$STATNAME.
    const QString sql =
        sid ? QStringLiteral(
                  "select s.value from v$sesstat s join v$statname n on n.statistic# = s.statistic# "
                  "where s.sid = %1 and n.name = '%2'")
                  .arg(sid)
                  .arg(name)
            : QStringLiteral("select value from v$sysstat where name = '%1'").arg(name);
    const QStringList rows = queryRows(reader, sql);
    EXPECT_EQ(rows.size(), 1) << name.toStdString();
    // If the row is missing, the caller gets -1 in place of an access past the end of the list.
    // The failed expectation above already marks the test.
    return rows.value(0, QStringLiteral("-1")).toLongLong();
}

// The reading session is the only one of its process busy with a call.
QString ownSidQuery(const QString& pid) {
    // Holds only while no other thread of the same process is in a call, since that session would
    // be ACTIVE too. The process id is a parameter so that a probe can be sent the same query
    // about itself.
    return QStringLiteral(
               "select sid from v$session where type = 'USER' and status = 'ACTIVE' and process = '%1'")
        .arg(pid);
}

// The query runs in the session whose SID is wanted, because it recognises that session by its
// being busy. If no row comes back the result is 0, which statistic() would read as the whole
// instance, so the expectation above marks the failure first.
int sidOf(TOracleSession& s) {
    const QStringList rows = queryRows(s, ownSidQuery(QString::number(QCoreApplication::applicationPid())));
    EXPECT_EQ(rows.size(), 1);
    return rows.value(0).toInt();
}

} // namespace

TEST_F(Live, StatisticNumbersAreStableAndBelowAThousand) {
    auto sys = instance->logOn(QStringLiteral("SYSTEM"));
    // Programs read statistics by number: these never move.
    const QStringList names =
        queryRows(*sys, QStringLiteral("select statistic# || '=' || name || '/' || class "
                                       "from v$statname order by statistic#"));
    // Each entry is number, name and class. The full list is compared, so renumbering, renaming or
    // dropping a statistic fails the test, and adding one needs a new entry here. Gaps between the
    // numbers, such as 6 to 9, are part of the expected list.
    EXPECT_EQ(names, (QStringList{"0=logons cumulative/1",
                                  "1=logons current/1",
                                  "2=opened cursors cumulative/1",
                                  "3=opened cursors current/1",
                                  "4=user commits/1",
                                  "5=user rollbacks/1",
                                  "6=user calls/1",
                                  "9=session logical reads/1",
                                  "12=CPU used by this session/1",
                                  "20=session pga memory/1",
                                  "21=session pga memory max/1",
                                  "40=db block gets/8",
                                  "41=consistent gets/8",
                                  "42=physical reads/8",
                                  "43=db block changes/8",
                                  "44=physical writes/8",
                                  "180=table scan rows gotten/64",
                                  "181=sorts (memory)/64",
                                  "200=parse count (total)/64",
                                  "201=parse count (hard)/64",
                                  "202=execute count/64"}));
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select count(*) from v$statname where statistic# >= 1000")),
              QStringList{"0"});
    // Every live session has every statistic; the instance sums them.
    EXPECT_EQ(
        queryRows(*sys, QStringLiteral("select count(*) from v$sesstat where sid = %1").arg(sidOf(*sys))),
        QStringList{QString::number(names.size())});
    // The instance view must have as many rows as there are names, 21 with the list above, just
    // like the view of a single session.
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select count(*) from v$sysstat")),
              QStringList{QString::number(names.size())});
}

// One session works and another reads the figures, so that reading does not disturb the counters
// of the session being measured. Every check compares with a value taken beforehand, because the
// shared instance already carries the counts of earlier tests.
TEST_F(Live, StatisticsCountWhatASessionDidAndOutliveIt) {
    auto sys = instance->logOn(QStringLiteral("SYSTEM"));
    auto zula = instance->logOn(QStringLiteral("ZULA"));
    const int sid = sidOf(*zula);
    // Created before the starting values are read, so that neither its commits nor its changes are
    // counted among the ten below.
    execute(*zula, QStringLiteral("create table stat_rows (id number, name varchar2(20))"));
    const qint64 sysCommits = statistic(*sys, QStringLiteral("user commits"));
    const qint64 ownCommits = statistic(*sys, QStringLiteral("user commits"), sid);
    const qint64 logons = statistic(*sys, QStringLiteral("logons cumulative"));
    const qint64 current = statistic(*sys, QStringLiteral("logons current"));
    const qint64 changes = statistic(*sys, QStringLiteral("db block changes"), sid);
    // Each round inserts one row and commits it, so ten rounds must add exactly 10 to the commits
    // of the session, to those of the instance and to the session's block changes.
    for (int i = 0; i < 10; ++i) {
        execute(*zula, QStringLiteral("insert into stat_rows values (%1, 'vrstica %1')").arg(i));
        zula->Commit();
    }
    EXPECT_EQ(statistic(*sys, QStringLiteral("user commits"), sid), ownCommits + 10);
    EXPECT_EQ(statistic(*sys, QStringLiteral("user commits")), sysCommits + 10);
    EXPECT_EQ(statistic(*sys, QStringLiteral("db block changes"), sid), changes + 10);

    // Real work shows: a full scan steps through the rows, an ORDER BY on a column without an index sorts,
    // reading pages makes logical reads, and the connection's memory is the session's.
    const qint64 scanned = statistic(*sys, QStringLiteral("table scan rows gotten"), sid);
    const qint64 sorts = statistic(*sys, QStringLiteral("sorts (memory)"), sid);
    const qint64 reads = statistic(*sys, QStringLiteral("session logical reads"), sid);
    // The query has to be run to its end for the counters to move, and the row count confirms that
    // all ten rows were fetched.
    EXPECT_EQ(queryRows(*zula, QStringLiteral("select id from stat_rows order by name desc")).size(), 10);
    // SQLite counts the steps from row to row: the first row of a scan is not one.
    EXPECT_GE(statistic(*sys, QStringLiteral("table scan rows gotten"), sid), scanned + 9);
    EXPECT_GT(statistic(*sys, QStringLiteral("sorts (memory)"), sid), sorts);
    EXPECT_GT(statistic(*sys, QStringLiteral("session logical reads"), sid), reads);
    EXPECT_GT(statistic(*sys, QStringLiteral("session pga memory"), sid), 0);
    EXPECT_GE(statistic(*sys, QStringLiteral("session pga memory max"), sid),
              statistic(*sys, QStringLiteral("session pga memory"), sid));
    // Reads the same figure by number instead of by name. 20 is the number that the test of the
    // statistic numbers fixes for this name.
    EXPECT_EQ(
        queryRows(*sys,
                  QStringLiteral("select value from v$sesstat where sid = %1 and statistic# = 20").arg(sid)),
        QStringList{QString::number(statistic(*sys, QStringLiteral("session pga memory"), sid))});
    // V$SESS_IO splits the logical reads into two columns whose sum has to equal the single
    // statistic. The block changes must still be the starting value plus 10, since the select in
    // between changed no rows.
    const QStringList io = queryRows(
        *sys,
        QStringLiteral("select block_gets + consistent_gets, block_changes from v$sess_io where sid = %1")
            .arg(sid));
    EXPECT_EQ(io, (QStringList{QStringLiteral("%1|%2")
                                   .arg(statistic(*sys, QStringLiteral("session logical reads"), sid))
                                   .arg(changes + 10)}));

    execute(*zula, QStringLiteral("drop table stat_rows"));
    // Read again after the drop, which may have added commits of its own. This newer value is the
    // one that must survive the log-off.
    const qint64 commits = statistic(*sys, QStringLiteral("user commits"));
    EXPECT_GE(commits, sysCommits + 10);
    zula->LogOff();
    // The ended session still counts for the instance; it is no longer current.
    EXPECT_EQ(statistic(*sys, QStringLiteral("user commits")), commits);
    EXPECT_EQ(statistic(*sys, QStringLiteral("logons cumulative")), logons);
    // One logon fewer is current, while the cumulative count above stays the same: ending a
    // session takes nothing away from the totals.
    EXPECT_EQ(statistic(*sys, QStringLiteral("logons current")), current - 1);
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select count(*) from v$sesstat where sid = %1").arg(sid)),
              QStringList{"0"});
}

TEST_F(Live, AnotherProcessSeesTheStatisticsAndTheyOutliveItsCrash) {
    auto sys = instance->logOn(QStringLiteral("SYSTEM"));
    const int ownSid = sidOf(*sys);
    // Commits without any change count as well. A session's figures start at its logon, so these
    // four calls give the exact value that the probe reads back further down.
    for (int i = 0; i < 4; ++i)
        sys->Commit();
    Probe probe(*instance, QStringLiteral("ZULA"));
    const QStringList probeSid = probe.ask(QStringLiteral("Q ") + ownSidQuery(probe.pid()));
    // One ROW line with the SID and the closing DONE. Anything else means the probe could not find
    // itself, and the SID taken from the first line would be wrong.
    ASSERT_EQ(probeSid.size(), 2);
    const int sid = probeSid[0].section(u' ', 1).toInt();
    const qint64 before = statistic(*sys, QStringLiteral("user commits"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(probe.ask(QStringLiteral("COMMIT")), QStringList{"DONE"});
    // An exact 3 and not a difference: the probe's session is new, so nothing of an earlier
    // session in the same slot may show in its figures.
    EXPECT_EQ(statistic(*sys, QStringLiteral("user commits"), sid), 3);
    EXPECT_EQ(statistic(*sys, QStringLiteral("user commits")), before + 3);
    // And the other way round: the probe reads this process's session.
    EXPECT_EQ(
        probe.ask(
            QStringLiteral("Q select value from v$sesstat where sid = %1 and statistic# = 4").arg(ownSid)),
        (QStringList{"ROW 4", "DONE"}));
    probe.crash();
    // Its slot is freed by the next reader, and its commits stay counted.
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select count(*) from v$sesstat where sid = %1").arg(sid)),
              QStringList{"0"});
    EXPECT_EQ(statistic(*sys, QStringLiteral("user commits")), before + 3);
}

TEST(LiveFiles, ASessionsFileOfAnEarlierLayoutOpensAfreshWithoutItsLeftovers) {
    // The sessions file is overwritten below, which must happen while no session is using it, so
    // the test takes an instance of its own.
    TestInstance db;
    const QString path = sessionsFile(db);
    {
        // The first layout: no totals after the slots, smaller slots; here also full of stale bytes.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
        // One mebibyte of a byte that is not zero. Whatever the engine took over from the old file
        // would show up as a huge counter or as a session that does not exist.
        QByteArray bytes(1 << 20, '\x11');
        const char magic[8] = {'Z', 'D', 'B', 'R', 'E', 'G', '1', 0};
        std::memcpy(bytes.data(), magic, sizeof magic);
        // Written right behind the eight bytes above, so the header takes 8 + 12 = 20 bytes. The
        // 256 slots of 2376 bytes make 608256 bytes, which fit into the 1048576 bytes of the file,
        // so the size agrees with what the header says.
        const quint32 header[3] = {1, 256, 2376}; // version, slots, slot size
        std::memcpy(bytes.data() + 8, header, sizeof header);
        f.write(bytes);
    }
    auto zula = db.logOn();
    zula->Commit();
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    // Exact numbers are possible because the counters must start from zero: two logons, both still
    // current, one commit and no rollback.
    EXPECT_EQ(
        queryRows(*system, QStringLiteral("select name || '=' || value from v$sysstat where statistic# in "
                                          "(0, 1, 4, 5) order by statistic#")),
        (QStringList{"logons cumulative=2", "logons current=2", "user commits=1", "user rollbacks=0"}));
    EXPECT_EQ(queryRows(*system, QStringLiteral("select count(*) from v$session where type = 'USER'")),
              QStringList{"2"});
}

TEST_F(Live, ApplicationInfoAndCallStateShowInVSessionAcrossProcesses) {
    auto sys = instance->logOn(QStringLiteral("SYSTEM"));
    Probe probe(*instance, QStringLiteral("ZULA"));
    const QStringList probeSid = probe.ask(QStringLiteral("Q ") + ownSidQuery(probe.pid()));
    ASSERT_EQ(probeSid.size(), 2);
    const QString sid = probeSid[0].section(u' ', 1);
    // Joins the three texts and the status of one session into a single row, as the SYSTEM session
    // sees it.
    const auto info = [&](const QString& who) {
        return queryRows(*sys,
                         QStringLiteral("select module || '|' || action || '|' || client_info || '|' || "
                                        "status from v$session where sid = %1")
                             .arg(who));
    };
    // Another process names its work; texts longer than Oracle keeps are cut to whole characters.
    EXPECT_EQ(probe.ask(QStringLiteral("X begin dbms_application_info.set_module('%1', '%2'); end;")
                            .arg(QString(30, u'č'), QString(40, u'a'))),
              QStringList{"DONE 0"});
    EXPECT_EQ(probe.ask(QStringLiteral("X begin dbms_application_info.set_client_info('%1'); end;")
                            .arg(QString(70, u'x'))),
              QStringList{"DONE 0"});
    // The limits count bytes, not characters. The module keeps 48 bytes, and "č" takes two in
    // UTF-8, so 24 of the 30 remain. The action keeps 32 of its 40 letters and the client info 64
    // of its 70. The probe is idle between commands, hence INACTIVE.
    EXPECT_EQ(info(sid), QStringList{QString(24, u'č') + u'|' + QString(32, u'a') + u'|' + QString(64, u'x') +
                                     QStringLiteral("|INACTIVE")});
    EXPECT_EQ(probe.ask(QStringLiteral("X begin dbms_application_info.set_action('Knjiženje'); end;")),
              QStringList{"DONE 0"});
    // Setting the action alone must leave the module and the client info as they were.
    EXPECT_EQ(info(sid), QStringList{QString(24, u'č') + QStringLiteral("|Knjiženje|") + QString(64, u'x') +
                                     QStringLiteral("|INACTIVE")});
    // This process names its work through variables; the probe sees it, and sees this session at work.
    TOracleQuery q(sys.get());
    q.SQL = QStringList{QStringLiteral("begin dbms_application_info.set_module(:m, :a); "
                                       "dbms_application_info.set_client_info(:c); end;")};
    for (const char* name : {"m", "a", "c"})
        q.DeclareVariable(QString::fromLatin1(name), otString);
    q.SetVariable(QStringLiteral("m"), QStringLiteral("Obračun"));
    q.SetVariable(QStringLiteral("a"), QStringLiteral("Plače"));
    q.SetVariable(QStringLiteral("c"), QStringLiteral("Oddelek 7"));
    q.Execute();
    const int ownSid = sidOf(*sys);
    // The hash column is compared with the engine's own hash function applied to the action's
    // text. The SYSTEM session is INACTIVE here because it waits in this test while the probe
    // reads.
    EXPECT_EQ(probe.ask(QStringLiteral("Q select module, action, client_info, status, action_hash from "
                                       "v$session where sid = %1")
                            .arg(ownSid)),
              (QStringList{QStringLiteral("ROW Obračun|Plače|Oddelek 7|INACTIVE|") +
                               QString::number(embedded::SessionRegistry::hashOf(QStringLiteral("Plače"))),
                           "DONE"}));
    // Reading its own row, a session is in a call; what it set, it reads back.
    EXPECT_EQ(info(QString::number(ownSid)), QStringList{"Obračun|Plače|Oddelek 7|ACTIVE"});
    // The probe reads its own row during the call, so it sees itself ACTIVE and the time since its
    // last call as 0.
    EXPECT_EQ(probe.ask(QStringLiteral("Q select status, last_call_et from v$session where sid = ") + sid),
              (QStringList{"ROW ACTIVE|0", "DONE"}));
    // Idle, the time since the last call grows.
    const auto idleSeconds = [&] {
        const QStringList rows =
            queryRows(*sys, QStringLiteral("select last_call_et from v$session where sid = ") + sid);
        // A missing row gives -1, which fails both checks below and can't be mistaken for an idle
        // time of 0.
        return rows.size() == 1 ? rows[0].toInt() : -1;
    };
    EXPECT_EQ(idleSeconds(), 0);
    // The column counts whole seconds, so the pause is a little longer than one. The queries come
    // from the SYSTEM session and so do not reset the probe's idle time.
    QThread::msleep(1200);
    EXPECT_GE(idleSeconds(), 1);
}

TEST_F(Live, ALiveViewGivesEveryCharacterBack) {
    // One, two, three and four bytes of UTF-8 (a character outside the basic plane), read back through a
    // live view as its own text and as text the query makes of it.
    auto sys = instance->logOn(QStringLiteral("SYSTEM"));
    // Together the text takes 19 bytes in UTF-8, well under the 64 that the client info keeps, so
    // a lost character can't be put down to cutting. The last symbol is given by its code point
    // because it needs two UTF-16 units.
    const QString info = QStringLiteral("a Ž € ☃ ") + QString::fromUcs4(U"\U0001F600") + QStringLiteral(" z");
    TOracleQuery q(sys.get());
    q.SQL = QStringList{QStringLiteral("begin dbms_application_info.set_client_info(:c); end;")};
    q.DeclareVariable(QStringLiteral("c"), otString);
    q.SetVariable(QStringLiteral("c"), info);
    q.Execute();
    // The first column returns the stored text itself, the second one passes through an SQL
    // expression. The two can take different ways to the result, so both are compared.
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select client_info, '<' || client_info || '>' from v$session "
                                             "where sid = %1")
                                  .arg(sidOf(*sys))),
              QStringList{info + QStringLiteral("|<") + info + u'>'});
}

namespace {

// ARDA_UTIL.SHOWLOCK as the lock page calls it.
QString showLock(TOracleSession& s, const char* samowait) {
    TOracleQuery q(&s);
    q.SQL << QStringLiteral("begin") << QStringLiteral("  :result:=arda_util.showlock(:samowait);")
          << QStringLiteral("end;");
    q.DeclareVariable(QStringLiteral("result"), otString);
    q.DeclareVariable(QStringLiteral("samowait"), otString);
    q.SetVariable(QStringLiteral("samowait"), QString::fromLatin1(samowait));
    q.Execute();
    // With nothing to list the result is empty text, which is what the tests compare with
    // QString().
    return q.GetVariable(QStringLiteral("result")).AsString();
}

// The records of a lock text, each split into its fields.
std::vector<QStringList> lockRecords(const QString& text) {
    std::vector<QStringList> out;
    // Empty parts are dropped between records, so a separator at the end adds no record. Empty
    // fields are kept in the split below, because the fields are found by position and a record
    // without a ROWID has an empty field 4.
    for (const QString& r : text.split(QStringLiteral("##"), Qt::SkipEmptyParts))
        out.push_back(r.split(QStringLiteral("#*")));
    return out;
}

qint64 undoWrites(TOracleSession& s) {
    // Summed over the segments because the tests do not know beforehand which one a transaction
    // will be given.
    return queryRows(s, QStringLiteral("select sum(writes) from v$rollstat")).value(0).toLongLong();
}

} // namespace

// Builds one transaction with known contents, checks it in each view and in the lock list, ends
// it, and checks that nothing of it remains. The whole runs twice, since a commit and a rollback
// have to clear the views alike.
TEST_F(Live, TransactionViewsShowTheOpenTransactionUntilItEnds) {
    auto sys = instance->logOn(QStringLiteral("SYSTEM"));
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        const qint64 writesBefore = undoWrites(*sys);
        auto zula = instance->logOn(QStringLiteral("ZULA"));
        // Setting the column to its own value makes real changes and locks without altering the
        // demo data, so the commit pass leaves T1 as it was.
        execute(*zula, QStringLiteral("update zula.t1 set kolicina = kolicina where code_1 in ('X1', 'X2')"));
        // Changes a row that is already changed. It counts again as an undo record but must appear
        // only once in the lock list, which is why the test expects four records of undo and three
        // locked rows.
        execute(*zula, QStringLiteral("update zula.t1 set kolicina = kolicina where code_1 = 'X1'"));
        execute(*zula, QStringLiteral("insert into zula.t2 values (501, 'N')"));
        // A savepoint's later work undone: neither its row nor its change counts.
        execute(*zula, QStringLiteral("savepoint pred"));
        execute(*zula, QStringLiteral("insert into zula.t2 values (502, 'S')"));
        execute(*zula, QStringLiteral("rollback to pred"));
        const QStringList who = queryRows(
            *sys,
            QStringLiteral("select sid, serial#, sql_hash_value from v$session where username = 'ZULA'"));
        ASSERT_EQ(who.size(), 1);
        const QString sid = who[0].section(u'|', 0, 0), serial = who[0].section(u'|', 1, 1);

        // The transactions page by session, as the monitor asks.
        const QStringList bySession = queryRows(
            *sys, QStringList{" SELECT SUBSTR (se.username, 1, 12)    UserName,",
                              "        SUBSTR (TO_CHAR (se.sid), 1, 5)       Conn,",
                              "        (SYSDATE- TO_DATE (tr.start_time, 'MM/DD/YY HH24:MI:SS'))* 86400 Sec,",
                              "        SUBSTR (tr.start_time, 1, 17)         StartTime,",
                              "        tr.cr_change                          Changed,",
                              "        cr_get                                Get,",
                              "        tr.used_urec                          Used,",
                              "        se.serial#                               Serial,",
                              "        se.sql_hash_value                     currSQL",
                              "    FROM v$transaction tr, v$session se", "   WHERE se.saddr = tr.ses_addr"}
                      .join(u'\n'));
        ASSERT_EQ(bySession.size(), 1);
        const QStringList t = bySession[0].split(u'|');
        EXPECT_EQ(t[0], QStringLiteral("ZULA"));
        EXPECT_EQ(t[1], sid);
        // The start time has no fractions, so a transaction just begun may show 0 seconds. The
        // upper bound of 30 only has to catch a wrong date or time zone.
        EXPECT_GE(t[2].toDouble(), 0.0);
        EXPECT_LT(t[2].toDouble(), 30.0);
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral(R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d$)")).match(t[3]).hasMatch())
            << t[3].toStdString();
        EXPECT_EQ(t[4], QStringLiteral("0"));
        EXPECT_EQ(t[6], QStringLiteral("4")); // three updated rows (one twice) and one insert
        EXPECT_EQ(t[7], serial);
        EXPECT_EQ(t[8], who[0].section(u'|', 2, 2));

        // By locked object: the monitor joins on the sequence alone; the whole XID and the objects agree.
        const QStringList byObject = queryRows(
            *sys, QStringList{"SELECT tr.addr addr,",
                              "       SUBSTR (arda_util.arda_sys.ObjectName (lo.object_id), 1, 15)",
                              "           ObjectName,", "       SUBSTR (lo.oracle_username, 1, 12)",
                              "           UserName,", "       tr.used_urec", "           Used",
                              "  FROM v$transaction tr, v$locked_object lo, v$session se",
                              " WHERE tr.xidsqn = lo.xidsqn AND se.saddr = tr.ses_addr", " order by 2", ""}
                      .join(u'\n'));
        // One row for each changed table, T1 before T2 through the ordering. Both repeat the
        // transaction's total of 4, because the undo count belongs to the transaction and not to
        // the table.
        ASSERT_EQ(byObject.size(), 2);
        EXPECT_TRUE(byObject[0].endsWith(QStringLiteral("|T1|ZULA|4")));
        EXPECT_TRUE(byObject[1].endsWith(QStringLiteral("|T2|ZULA|4")));
        EXPECT_EQ(
            queryRows(*sys, QStringLiteral(
                                "select o.owner || '.' || o.object_name || ' ' || lo.locked_mode || ' ' || "
                                "lo.session_id from v$locked_object lo, v$transaction tr, dba_objects o "
                                "where lo.xidusn = tr.xidusn and lo.xidslot = tr.xidslot and lo.xidsqn = "
                                "tr.xidsqn and o.object_id = lo.object_id order by 1")),
            (QStringList{"ZULA.T1 3 " + sid, "ZULA.T2 3 " + sid}));
        // The session holds the transaction's address as hexadecimal text and the transaction view
        // as RAW, so one side needs converting before the two can be compared.
        EXPECT_EQ(queryRows(*sys, QStringLiteral("select count(*) from v$session se, v$transaction tr where "
                                                 "se.taddr = rawToHex(tr.addr) and se.saddr = tr.ses_addr")),
                  QStringList{"1"});

        // V$LOCK: the transaction's TX lock (nobody waits, so it blocks no one) and a TM lock per table.
        EXPECT_EQ(
            queryRows(*sys, QStringLiteral("select l.block from v$lock l, v$transaction t where l.type = "
                                           "'TX' and l.lmode = 6 and l.request = 0 and l.id1 = "
                                           "t.xidusn * 65536 + t.xidslot and l.id2 = t.xidsqn and l.sid = ") +
                                sid),
            QStringList{"0"});
        EXPECT_EQ(
            queryRows(*sys, QStringLiteral("select o.object_name from v$lock l, dba_objects o where l.type "
                                           "= 'TM' and l.lmode = 3 and o.object_id = l.id1 and l.sid = ") +
                                sid + QStringLiteral(" order by 1")),
            (QStringList{"T1", "T2"}));
        // The rollback segments' transactions, as the files window asks: the one segment it was given.
        const QStringList segments = queryRows(
            *sys, QStringList{"select substr(r.name,1,15) ROLLBACK_SEG,", "          l.sid     ORACLE_PID,",
                              "          p.spid  SYSTEM_PID,",
                              "          nvl(p.username,'NO_TRANSACTION') TRANSACTION,",
                              "          p.TERMINAL ", "from v$lock l,v$process p,v$rollname r",
                              "    where l.sid=p.pid(+)", "    AND   trunc(l.id1(+)/65536)=r.usn",
                              "    AND   l.type(+)='TX'", "    AND l.lmode(+)=6", " order by r.name"}
                      .join(u'\n'));
        // The expected segment is read from the transaction itself, since segments are handed out
        // in turn and it can differ between the two passes.
        const QStringList given = queryRows(
            *sys, QStringLiteral("select r.name from v$rollname r, v$transaction t where r.usn = t.xidusn"));
        ASSERT_EQ(given.size(), 1);
        // The outer joins keep segments without a transaction, so there must be as many rows as
        // online segments. A TX lock's id1 is the segment number times 65536 plus the slot:
        // segment 3 and slot 5 give 196613, and dividing by 65536 and cutting off leads back to 3.
        EXPECT_EQ(segments.size(),
                  queryRows(*sys, QStringLiteral("select count(*) from v$rollname")).value(0).toLongLong());
        // Compares two yes-or-no answers: the row has this session's SID exactly when it is the
        // segment of the transaction. This fails both if the right segment lacks the SID and if
        // another one shows it.
        for (const QString& row : segments)
            EXPECT_EQ(row.section(u'|', 1, 1) == sid, row.section(u'|', 0, 0) == given[0])
                << row.toStdString();
        EXPECT_EQ(queryRows(*sys, QStringLiteral("select r.xacts from v$rollstat r, v$rollname n where "
                                                 "r.usn = n.usn and n.name = '%1'")
                                      .arg(given[0])),
                  QStringList{"1"});
        // One write for each of the four undo records. The insert undone by the savepoint must not
        // be in the count.
        EXPECT_EQ(undoWrites(*sys), writesBefore + 4);

        // The lock list: each changed row once, each ROWID finding its row.
        const auto records = lockRecords(showLock(*sys, "N"));
        // X1, X2 and 501. The second update of X1 adds no record, and the row undone by the
        // savepoint has none.
        ASSERT_EQ(records.size(), 3u);
        QStringList found;
        for (const QStringList& r : records) {
            EXPECT_EQ(r[7], serial);
            EXPECT_EQ(r[2], sid);
            // Asked by the session that owns the transaction, because nobody else can see the
            // uncommitted row 501. The first column of either table is its key, so the results can
            // be gathered in one list and sorted as text, where "501" comes before "X1".
            found << queryRows(*zula,
                               QStringLiteral("select * from %1.%2 where ROWID='%3'").arg(r[5], r[1], r[4]))
                         .value(0)
                         .section(u'|', 0, 0);
        }
        found.sort();
        EXPECT_EQ(found, (QStringList{"501", "X1", "X2"}));

        if (commit)
            zula->Commit();
        else
            zula->Rollback();
        // Each view must be entirely empty, not just free of this session. This relies on no other
        // session of the shared instance having an open transaction at this point.
        for (const char* view : {"v$transaction", "v$locked_object", "v$lock"})
            EXPECT_EQ(queryRows(*sys, QStringLiteral("select count(*) from %1").arg(QLatin1String(view))),
                      QStringList{"0"})
                << view;
        EXPECT_EQ(queryRows(*sys, QStringLiteral("select taddr from v$session where sid = ") + sid),
                  QStringList{""});
        EXPECT_EQ(showLock(*sys, "N"), QString());
        // The counter only adds up, so the end of the transaction neither takes the four writes
        // back nor, after a rollback, adds more.
        EXPECT_EQ(undoWrites(*sys), writesBefore + 4);
        // Only the commit pass leaves row 501 behind. It has to go before the second pass inserts
        // the same row again.
        if (commit) {
            execute(*zula, QStringLiteral("delete from zula.t2 where sifra2 = 501"));
            zula->Commit();
        }
    }
}

TEST_F(Live, EveryLockedRowIsListedAndThoseBeyondTheTextAreCounted) {
    auto sys = instance->logOn(QStringLiteral("SYSTEM"));
    auto zula = instance->logOn(QStringLiteral("ZULA"));
    TOracleQuery insert(zula.get());
    insert.SQL = QStringList{QStringLiteral("insert into zula.t2 values (:n, 'L')")};
    insert.DeclareVariable(QStringLiteral("n"), otInteger);
    // Takes a half-open range: insertRows(1000, 1040) writes 1000 to 1039, so the next call can
    // start at 1040 without a gap or a duplicate. No commit follows, so the rows pile up in one
    // transaction.
    auto insertRows = [&](int from, int to) {
        for (int n = from; n < to; ++n) {
            insert.SetVariable(QStringLiteral("n"), n);
            insert.Execute();
        }
    };
    // Forty rows: every one listed, each found by its ROWID.
    insertRows(1000, 1040);
    auto records = lockRecords(showLock(*sys, "N"));
    ASSERT_EQ(records.size(), 40u);
    // A set, so two records leading to the same row would make it smaller than 40. Together with
    // the record count this shows that every row is listed exactly once.
    QSet<QString> keys;
    for (const QStringList& r : records)
        keys.insert(queryRows(*zula, QStringLiteral("select sifra2 from zula.t2 where ROWID='%1'").arg(r[4]))
                        .value(0));
    EXPECT_EQ(keys.size(), 40);
    EXPECT_TRUE(keys.contains(QStringLiteral("1000")) && keys.contains(QStringLiteral("1039")));

    // Two thousand: as many records as the function's text holds, then one that counts the others.
    insertRows(1040, 3000);
    const QString text = showLock(*sys, "N");
    // 32767 bytes is the most a PL/SQL VARCHAR2 can hold. It is measured in UTF-8 bytes because
    // the number of characters could be smaller.
    EXPECT_LE(text.toUtf8().size(), 32767);
    records = lockRecords(text);
    ASSERT_GT(records.size(), 100u);
    // When rows are left out, the last record is not a row: its table field carries the text with
    // the number of those not listed.
    const QStringList note = records.back();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(R"(^\((\d+) more rows\)$)")).match(note[1]);
    ASSERT_TRUE(m.hasMatch()) << note.join(u' ').toStdString();
    // The closing record is taken off the listed ones and its number added. If 500 rows were
    // listed, there would be 501 records and the note would say 1500, which makes 501 - 1 + 1500 =
    // 2000.
    EXPECT_EQ(static_cast<int>(records.size()) - 1 + m.captured(1).toInt(), 2000);
    EXPECT_EQ(note[4], QString()); // no ROWID: the lock page selects nothing for it
    // The transaction itself still knows the full number. Only the text of the list is limited.
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select used_urec from v$transaction")), QStringList{"2000"});
    zula->Rollback();
    EXPECT_EQ(showLock(*sys, "N"), QString());
}

// Follows a wait from both ends: the waiter's row in V$SESSION, the pair of requested and held
// locks in V$LOCK, and the two records of the lock list. The blocker is then killed with exactly
// the values that this list supplies.
TEST_F(Live, AWaitingWriterShowsWithItsBlockerAndKillingTheBlockerFreesIt) {
    auto sys = instance->logOn(QStringLiteral("SYSTEM"));
    auto blocker = instance->logOn(QStringLiteral("ZULA"));
    execute(*blocker, QStringLiteral("update zula.t1 set naziv = naziv where code_1 = 'X3'"));
    // Must be read before the probe starts, because the probe logs on as ZULA too and the user
    // name would then match two sessions.
    const QString blockerSid =
        queryRows(*sys, QStringLiteral("select sid from v$session where username = 'ZULA'")).value(0);
    // The number of waits is cumulative over the instance's life, so only an increase over this
    // value shows the wait made here.
    const qint64 waitsBefore =
        queryRows(*sys, QStringLiteral("select sum(waits) from v$rollstat")).value(0).toLongLong();
    Probe waiter(*instance, QStringLiteral("ZULA"));
    const QString waiterSid =
        waiter.ask(QStringLiteral("Q ") + ownSidQuery(waiter.pid())).value(0).section(u' ', 1);
    // The SID has to be known before the insert is sent, since a blocked probe can't answer
    // another question.
    ASSERT_FALSE(waiterSid.isEmpty());
    waiter.send(QStringLiteral("X insert into zula.t2 values (89, 'W')"));
    QElapsedTimer t;
    t.start();
    QString lockwait;
    while (lockwait.isEmpty() && t.elapsed() < 8000) {
        lockwait = queryRows(*sys, QStringLiteral("select lockwait from v$session where sid = ") + waiterSid)
                       .value(0);
        if (lockwait.isEmpty()) QThread::msleep(50);
    }
    // Fatal, because without a waiter the checks after this would compare empty results, and the
    // answer to the insert would mean nothing.
    ASSERT_FALSE(lockwait.isEmpty());
    // It waits to write T2; its request is on the blocker's transaction, whose lock now blocks.
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select o.object_name from v$session s, dba_objects o where "
                                             "o.object_id = s.row_wait_obj# and s.sid = ") +
                                  waiterSid),
              QStringList{"T2"});
    // A waiting lock has a request and no mode, a held one a mode and block = 1. Both name the
    // same transaction in id1 and id2, which is how the waiter is matched with its blocker.
    EXPECT_EQ(
        queryRows(*sys, QStringLiteral("select h.sid from v$lock w, v$lock h where w.type = 'TX' and "
                                       "w.request = 6 and w.lmode = 0 and h.type = 'TX' and h.lmode = 6 "
                                       "and h.block = 1 and w.id1 = h.id1 and w.id2 = h.id2 and w.sid = ") +
                            waiterSid),
        QStringList{blockerSid});
    // LOCKWAIT holds the address of the requested lock as hexadecimal text, so it must lead to
    // exactly one waiting row in V$LOCK.
    EXPECT_EQ(queryRows(*sys, QStringLiteral(
                                  "select count(*) from v$lock where request = 6 and rawToHex(kaddr) = '") +
                                  lockwait + u'\''),
              QStringList{"1"});
    EXPECT_GT(queryRows(*sys, QStringLiteral("select sum(waits) from v$rollstat")).value(0).toLongLong(),
              waitsBefore);

    // Only the waiters: the blocker's row first, then the waiter with the table it wants.
    const auto records = lockRecords(showLock(*sys, "Y"));
    // The blocker's changed row and the waiter: two records. A row of another transaction that
    // nobody waits for would not belong here.
    ASSERT_EQ(records.size(), 2u);
    const QString blockerSerial =
        queryRows(*sys, QStringLiteral("select serial# from v$session where sid = ") + blockerSid).value(0);
    EXPECT_EQ(records[0][7], blockerSerial);
    EXPECT_EQ(records[0][1], QStringLiteral("T1"));
    EXPECT_EQ(records[0][2], blockerSid);
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select code_1 from %1.%2 where ROWID='%3'")
                                  .arg(records[0][5], records[0][1], records[0][4])),
              QStringList{"X3"});
    EXPECT_EQ(
        records[1][7],
        queryRows(*sys, QStringLiteral("select serial# from v$session where sid = ") + waiterSid).value(0));
    EXPECT_EQ(records[1][1], QStringLiteral("T2"));
    EXPECT_EQ(records[1][2], waiterSid);
    // The waiter has not written its row yet, so there is no ROWID to show, only the table it
    // wants to write.
    EXPECT_EQ(records[1][4], QString());
    EXPECT_EQ(records[1][5], QStringLiteral("ZULA"));

    // The lock page's kill: SID from the third field, serial# from the last.
    execute(*sys, QStringLiteral("ALTER SYSTEM KILL SESSION '%1,%2'").arg(records[0][2], records[0][7]));
    // The answer to the insert sent long before. It succeeds because the kill rolled the blocker
    // back, without the blocker making a call.
    EXPECT_EQ(waiter.answer(), QStringList{"DONE 1"});
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select count(*) from v$session where lockwait is not null")),
              QStringList{"0"});
    // The waiter's insert is now an open transaction of its own and would keep the lock list from
    // being empty.
    EXPECT_EQ(waiter.ask(QStringLiteral("ROLLBACK")), QStringList{"DONE"});
    EXPECT_EQ(errorOf(*blocker, QStringLiteral("select 1 from dual")),
              QStringLiteral("ORA-00028: your session has been killed"));
    EXPECT_EQ(showLock(*sys, "N"), QString());
}

// A program's session, idle between calls, that holds the writer lock while a session of another program
// waits for it: what ends the blocker (or the wait) and what each of them sees then.
TEST_F(Live, AKillOrAnEndedProcessFreesTheWaiterAtOnce) {
    enum class Action { KillBlocker, EndBlockersProcess, KillWaiter };
    // One way to end the wait together with what each side must then see. The fields are in the
    // order in which the test uses them.
    struct Case {
        const char* name;
        Action action;
        const char* waiterAnswer;
        QStringList rows;        // of the two inserted, after the one still holding commits
        const char* blockerNext; // the blocker's next call (none when its process is gone)
        const char* waiterNext;
    };
    // The blocker inserts 91 and the waiter 92, so the surviving row tells who won. When the
    // blocker ends, its row is rolled back and the waiter commits 92; when the waiter is killed,
    // the blocker still commits 91. The waiter gets ORA-01012 on its commit because ORA-00028 was
    // already the answer to its insert.
    const Case cases[] = {
        {"kill the blocker",
         Action::KillBlocker,
         "DONE 1",
         {"92"},
         "ERROR ORA-00028: your session has been killed",
         "DONE"},
        {"blocker's process killed", Action::EndBlockersProcess, "DONE 1", {"92"}, nullptr, "DONE"},
        {"kill the waiter",
         Action::KillWaiter,
         "ERROR ORA-00028: your session has been killed",
         {"91"},
         "DONE",
         "ERROR ORA-01012: not logged on"},
    };
    auto sys = instance->logOn(QStringLiteral("SYSTEM"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New programs for each case, because every case leaves one of them killed or logged off.
        Probe blocker(*instance, QStringLiteral("ZULA"));
        Probe waiter(*instance, QStringLiteral("ZULA"));
        const QString blockerSid =
            blocker.ask(QStringLiteral("Q ") + ownSidQuery(blocker.pid())).value(0).section(u' ', 1);
        const QString waiterSid =
            waiter.ask(QStringLiteral("Q ") + ownSidQuery(waiter.pid())).value(0).section(u' ', 1);
        ASSERT_FALSE(blockerSid.isEmpty());
        ASSERT_FALSE(waiterSid.isEmpty());
        // The blocker must hold the lock before the waiter's insert is sent. In the other order
        // the two would change roles.
        ASSERT_EQ(blocker.ask(QStringLiteral("X insert into zula.t2 values (91, 'B')")),
                  QStringList{"DONE 1"});
        waiter.send(QStringLiteral("X insert into zula.t2 values (92, 'W')"));
        QElapsedTimer t;
        t.start();
        while (queryRows(*sys, QStringLiteral("select lockwait from v$session where sid = ") + waiterSid)
                   .value(0)
                   .isEmpty() &&
               t.elapsed() < 5000)
            QThread::msleep(20);
        // Fails here if the loop ended through its time limit. Otherwise the kill would come
        // before there was any wait to release.
        ASSERT_LT(t.elapsed(), 5000) << "the waiter never waited";
        // Reads the serial number at the moment of the kill, so the test needs to keep only the
        // SIDs.
        auto kill = [&](const QString& sid) {
            const QString serial =
                queryRows(*sys, QStringLiteral("select serial# from v$session where sid = ") + sid).value(0);
            execute(*sys, QStringLiteral("alter system kill session '%1,%2'").arg(sid, serial));
        };
        // Starts counting at the action, so the limit below measures only how long the release
        // takes and not the time spent getting into the wait.
        t.restart();
        switch (c.action) {
        case Action::KillBlocker:
            kill(blockerSid);
            break;
        case Action::EndBlockersProcess:
            blocker.crash();
            break;
        case Action::KillWaiter:
            kill(waiterSid);
            break;
        }
        // The busy wait gives up after ten seconds: well before that, the waiter goes on.
        EXPECT_EQ(waiter.answer(), QStringList{QString::fromLatin1(c.waiterAnswer)});
        // Three seconds is well below the ten of the busy wait, so a waiter that only gave up or
        // retried at its end would fail here.
        EXPECT_LT(t.elapsed(), 3000);
        if (c.action == Action::KillBlocker) {
            // Ended by its own process without a call of its program: gone from the instance, its row too.
            EXPECT_TRUE(queryRows(*sys, QStringLiteral("select sid from v$session where sid = ") + blockerSid)
                            .isEmpty());
            EXPECT_TRUE(queryRows(*sys, QStringLiteral("select 1 from zula.t2 where sifra2 = 91")).isEmpty());
        }
        // A killed session's commit commits nothing.
        if (c.blockerNext) {
            // The commit reports the kill and must not bring row 91 back. The blocker that was not
            // killed gets a plain DONE and makes its row permanent at this point.
            EXPECT_EQ(blocker.ask(QStringLiteral("COMMIT")), QStringList{QString::fromLatin1(c.blockerNext)});
        }
        EXPECT_EQ(waiter.ask(QStringLiteral("COMMIT")), QStringList{QString::fromLatin1(c.waiterNext)});
        // Read after both have tried to commit, so a row that a killed session could still save
        // would show up here.
        EXPECT_EQ(queryRows(*sys, QStringLiteral("select sifra2 from zula.t2 where sifra2 in (91, 92)")),
                  c.rows);
        // Removes whichever row was left, so the next case can insert both numbers again.
        execute(*sys, QStringLiteral("delete from zula.t2 where sifra2 in (91, 92)"));
        sys->Commit();
    }
}

// Here the victim's thread is blocked for the whole test and makes no call until it is told to, so
// its lock can only go through the kill made from the main thread.
TEST_F(Live, ASessionOfAnotherThreadKilledHereLosesItsLockAtOnce) {
    auto sys = instance->logOn(QStringLiteral("SYSTEM"));
    // Two signals fix the order: holding says the victim has its lock, killed says the main thread
    // has finished its insert. No timing is involved.
    std::promise<void> holding, killed;
    // Written by the other thread and read only after join(), so it needs no lock of its own.
    QString nextCall;
    std::thread other([&] {
        // The session is opened, used and closed entirely in this thread.
        auto victim = instance->logOn(QStringLiteral("ZULA"));
        execute(*victim, QStringLiteral("insert into zula.t2 values (93, 'T')"));
        holding.set_value();
        killed.get_future().wait();
        nextCall = errorOf(*victim, QStringLiteral("select 1 from dual"));
    });
    // However this test ends, the thread is let go.
    const auto finish = qScopeGuard([&] {
        // After the normal end the thread has already been joined, and a second set_value on the
        // same promise would throw. On an early exit this is what prevents the destructor of a
        // still joinable thread from ending the whole program.
        if (!other.joinable()) return;
        killed.set_value();
        other.join();
    });
    holding.get_future().wait();
    const QString id =
        queryRows(*sys, QStringLiteral("select sid || ',' || serial# from v$session where username = 'ZULA'"))
            .value(0);
    execute(*sys, QStringLiteral("alter system kill session '%1'").arg(id));
    // The other thread makes no call: its lock goes all the same, and this session writes the same row.
    QElapsedTimer t;
    t.start();
    execute(*sys, QStringLiteral("insert into zula.t2 values (93, 'S')"));
    // The insert needs the lock the victim held. Finishing well within the ten seconds of the busy
    // wait shows that the lock was already free or freed quickly.
    EXPECT_LT(t.elapsed(), 3000);
    sys->Commit();
    // Only now may the victim go on. Its first call therefore comes after the insert and commit
    // above, which could not have been helped by it.
    killed.set_value();
    other.join();
    EXPECT_EQ(nextCall, QStringLiteral("ORA-00028: your session has been killed"));
    // The victim wrote the same key with 'T'. A single 'S' shows that its row was rolled back and
    // the later one kept.
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select code_2 from zula.t2 where sifra2 = 93")),
              QStringList{"S"});
    execute(*sys, QStringLiteral("delete from zula.t2 where sifra2 = 93"));
    sys->Commit();
}

// The process dies in the middle of a transaction, so it can neither roll back nor take its rows
// off the list. The test checks that the list is cleaned after it and then works for the next
// writer.
TEST_F(Live, AWriterKilledWithItsProcessLeavesTheLockListUsable) {
    auto sys = instance->logOn(QStringLiteral("SYSTEM"));
    Probe holder(*instance, QStringLiteral("ZULA"));
    EXPECT_EQ(holder.ask(QStringLiteral("X update zula.t1 set naziv = naziv where code_1 = 'X1'")),
              QStringList{"DONE 1"});
    // Confirms that the holder's row was on the list, so that the empty list after the crash means
    // something.
    EXPECT_EQ(lockRecords(showLock(*sys, "N")).size(), 1u);
    holder.crash();
    EXPECT_EQ(queryRows(*sys, QStringLiteral("select count(*) from v$transaction")), QStringList{"0"});
    EXPECT_EQ(showLock(*sys, "N"), QString());
    // The next writer's rows show.
    auto zula = instance->logOn(QStringLiteral("ZULA"));
    execute(*zula, QStringLiteral("update zula.t1 set naziv = naziv where code_1 = 'X2'"));
    const auto records = lockRecords(showLock(*sys, "N"));
    // Exactly one record, leading to X2. A leftover of the dead process would add a second one for
    // X1.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(
        queryRows(*sys, QStringLiteral("select code_1 from zula.t1 where ROWID='%1'").arg(records[0][4])),
        QStringList{"X2"});
    zula->Rollback();
}

TEST_F(Live, TransactionsAreGivenOnlyOnlineRollbackSegmentsInTurn) {
    auto sys = instance->logOn(QStringLiteral("SYSTEM"));
    auto zula = instance->logOn(QStringLiteral("ZULA"));
    // Transactions name their segment by number, so the number of LARGERB is looked up once. It
    // stays valid when the segment is switched on or off.
    const QString largeUsn =
        queryRows(*sys,
                  QStringLiteral("select segment_id from dba_rollback_segs where segment_name = 'LARGERB'"))
            .value(0);
    // The segments eight transactions of one session are given, each read inside its transaction.
    auto given = [&] {
        QSet<QString> usns;
        // Eight transactions are enough for two full rounds with four segments online, and for
        // more than two with three, so a segment that is due in turn can't be missed.
        for (int i = 0; i < 8; ++i) {
            execute(*zula, QStringLiteral("update zula.t1 set naziv = naziv where code_1 = 'X1'"));
            usns.insert(
                queryRows(*zula, QStringLiteral("select t.xidusn from v$transaction t, v$session s where "
                                                "s.saddr = t.ses_addr and s.username = 'ZULA'"))
                    .value(0));
            // Ends the transaction so that the next update begins a new one and is given a segment
            // again.
            zula->Rollback();
        }
        return usns;
    };
    const auto switchLarge = [&](const char* state) {
        execute(*sys, QStringLiteral("begin\narda_util.activateLARGERB('LARGERB','%1');\nend;")
                          .arg(QLatin1String(state)));
    };
    switchLarge("ONLINE");
    QSet<QString> usns = given();
    EXPECT_TRUE(usns.contains(largeUsn));
    EXPECT_FALSE(usns.contains(QStringLiteral("0"))); // SYSTEM serves only when no other is online
    // Three segments are always online here and LARGERB makes the fourth, each given at least once
    // within the eight transactions.
    EXPECT_EQ(usns.size(), 4);
    // Checks the other direction and also puts the shared segment back into the state in which it
    // was found.
    switchLarge("OFFLINE");
    usns = given();
    EXPECT_FALSE(usns.contains(largeUsn));
    EXPECT_EQ(usns.size(), 3);
}
