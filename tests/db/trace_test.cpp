// SQL trace of embedded sessions: switched on for a session of another process or for one's own, the
// trace file in user_dump_dest as the trace viewer and the trace formatter read it, and the alert log when
// the trace folder cannot be written.
#include "db/dbtest.h"
#include "support/testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

using namespace zu::db;
using zu::test::errorOf;
using zu::test::execute;
using zu::test::queryRows;
using zu::test::TestInstance;

namespace {

// The test probe program with one session, driven line by line.
class Probe {
public:
    // Blocks until the probe prints its READY line, because the tests look for its session in
    // V$SESSION straight afterwards. Everything after the first space is kept as the process ID,
    // so "READY 4711" gives "4711". A failed start only records a failed expectation: the object
    // still exists, with an empty ID.
    Probe(const TestInstance& db, const QString& user) {
        m_p.start(zu::test::binaryPath(QStringLiteral("db_session_probe")), {db.name(), user, db.password()});
        const QString ready = line();
        EXPECT_TRUE(ready.startsWith(QLatin1String("READY "))) << ready.toStdString();
        m_pid = ready.section(u' ', 1);
    }
    // Asks the probe to end by itself and gives it ten seconds before killing it, so that a hung
    // probe cannot hold up the test run.
    ~Probe() {
        m_p.write("EXIT\n");
        if (!m_p.waitForFinished(10000)) m_p.kill();
    }
    const QString& pid() const { return m_pid; }
    // Sends one command and gathers the reply up to and including its closing line, which is why
    // expected lists end in "DONE" or "DONE 1". An empty line also ends the loop: line() returns
    // one on a timeout, and without that check a silent probe would keep the loop going for ever.
    // Since the call waits for the reply, a test can read the trace file right after it.
    QStringList ask(const QString& command) {
        m_p.write((command + u'\n').toUtf8());
        QStringList out;
        for (;;) {
            const QString l = line();
            out << l;
            if (l.isEmpty() || l.startsWith(QLatin1String("DONE")) || l.startsWith(QLatin1String("ERROR")))
                return out;
        }
    }

private:
    // Returns the next whole line without its line end, or an empty string after about 20 seconds.
    // Waiting goes in slices of a second, and a slice without data is no failure in itself; only
    // the total time counts. Data that arrives without a line end sends the loop round again.
    QString line() {
        QElapsedTimer t;
        t.start();
        while (!m_p.canReadLine())
            if (t.elapsed() > 20000 || !m_p.waitForReadyRead(1000)) {
                if (t.elapsed() > 20000) return {};
            }
        return QString::fromUtf8(m_p.readLine()).trimmed();
    }
    QProcess m_p;
    QString m_pid;
};

// A file that cannot be opened gives the same empty string as an empty file, so a caller that
// needs content has to check for it. The bytes are read without translating line ends, which
// matters to the patterns below that contain \n.
QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// How many lines begin with the word.
int lines(const QString& text, const QString& start) {
    // The word must stand at the very start of a line and in the same case. Counting "ERROR #"
    // therefore leaves out the "PARSE ERROR #" lines.
    int n = 0;
    for (const QString& l : text.split(u'\n'))
        if (l.startsWith(start)) ++n;
    return n;
}

// The rows the FETCH lines report, added up.
qint64 fetchedRows(const QString& text) {
    // The multiline option lets ^ match at each line start, while the dot stops at a line end, so
    // a match stays within one FETCH line. The comma before r= keeps the cr= figure from being
    // taken for the row count.
    static const QRegularExpression r(QStringLiteral(R"(^FETCH #\d+:.*,r=(\d+),)"),
                                      QRegularExpression::MultilineOption);
    qint64 n = 0;
    for (auto it = r.globalMatch(text); it.hasNext();)
        n += it.next().captured(1).toLongLong();
    return n;
}

QString traceBlock(const QString& sid, const QString& serial, bool on) {
    // As the session monitor sends it.
    return QStringLiteral("begin\nsys.dbms_system.set_sql_trace_in_session(%1,%2,%3);\nend;")
        .arg(sid, serial, on ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

// All tests share one instance and the table zula.traced, so what one test commits the next one
// sees. The first test changes the name in row 1 for good; the others rely only on rows 2 and 3
// and on there being three rows. A new test has to leave those as they are.
class Trace : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        formatSettings().decimalSeparator = u'.';
        instance = std::make_unique<TestInstance>(QStringList{QStringLiteral("resources/zula.sql")});
        // The commit is needed because the tests read these rows from other sessions.
        instance->run(QStringLiteral("create table zula.traced (id number(5), name varchar2(20));\n"
                                     "insert into zula.traced values (1, 'ena');\n"
                                     "insert into zula.traced values (2, 'dve');\n"
                                     "insert into zula.traced values (3, 'tri');\n"
                                     "commit;\n"));
    }
    static void TearDownTestSuite() { instance.reset(); }

    // SID, serial# and SPID of the one session of a user, as the session monitor finds them.
    static QStringList sessionOf(TOracleSession& s, const QString& user) {
        // The three values travel as one string joined by bars and are split again here. If the
        // user has no session, value(0) is an empty string and the split yields a single empty
        // part, so callers assert a size of 3 before they index. With several sessions of one user
        // the first row would win, in no set order.
        return queryRows(s,
                         QStringLiteral("select s.sid || '|' || s.serial# || '|' || p.spid from v$session s, "
                                        "v$process p where s.paddr = p.addr and s.username = '%1'")
                             .arg(user))
            .value(0)
            .split(u'|');
    }
    // Builds the path from the instance's own parameter, the lower-case instance name and the
    // SPID: an instance TEST and SPID 4711 give test_ora_4711.trc.
    static QString traceFile(TOracleSession& s, const QString& spid) {
        const QString folder =
            queryRows(s, QStringLiteral("select value from v$parameter where name='user_dump_dest'"))
                .value(0);
        return QDir(folder).absoluteFilePath(
            QStringLiteral("%1_ora_%2.trc").arg(instance->name().toLower(), spid));
    }
    static std::unique_ptr<TestInstance> instance;
};

std::unique_ptr<TestInstance> Trace::instance;

// Two sessions play here: SYSTEM in this process throws the switch, and the probe's ZULA session
// does the work that is traced.
TEST_F(Trace, ASessionOfAnotherProcessWritesItsTraceFileUntilSwitchedOff) {
    auto system = instance->logOn(QStringLiteral("SYSTEM"));
    Probe probe(*instance, QStringLiteral("ZULA"));
    const QStringList id = sessionOf(*system, QStringLiteral("ZULA"));
    ASSERT_EQ(id.size(), 3);
    const QString path = traceFile(*system, id[2]);
    // Tracing adds to a file that is already there, so a leftover from an earlier process with the
    // same SPID would spoil the exact counts below.
    QFile::remove(path);
    execute(*system, traceBlock(id[0], id[1], true));

    // A query of three rows, a change, a commit, a statement with a password, all in the other process.
    EXPECT_EQ(probe.ask(QStringLiteral("Q select name from zula.traced order by id")),
              (QStringList{"ROW ena", "ROW dve", "ROW tri", "DONE"}));
    EXPECT_EQ(probe.ask(QStringLiteral("X update zula.traced set name = 'ENA' where id = 1")),
              QStringList{"DONE 1"});
    EXPECT_EQ(probe.ask(QStringLiteral("COMMIT")), QStringList{"DONE"});
    probe.ask(QStringLiteral("X alter user spy identified by Sekret99")); // runs or fails: traced either way
    EXPECT_EQ(probe.ask(QStringLiteral("Q select count(*) from zula.traced")),
              (QStringList{"ROW 3", "DONE"}));
    // The last query's cursor is closed before the next command is read.
    EXPECT_EQ(probe.ask(QStringLiteral("ROLLBACK")), QStringList{"DONE"});

    const QString text = readAll(path);
    ASSERT_FALSE(text.isEmpty()) << path.toStdString();
    // Both read bits must be clear, as the file holds the statements of the session.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // Four statements parsed and run; 3 + 1 rows fetched in 4 + 2 fetches (each query's last finds none).
    EXPECT_EQ(lines(text, QStringLiteral("PARSING IN CURSOR #")), 4);
    EXPECT_EQ(lines(text, QStringLiteral("PARSE #")), 4);
    EXPECT_EQ(lines(text, QStringLiteral("EXEC #")), 4);
    EXPECT_EQ(lines(text, QStringLiteral("FETCH #")), 6);
    EXPECT_EQ(fetchedRows(text), 4);
    // COMMIT and ROLLBACK open no cursor and appear only as XCTEND lines. The commit follows the
    // update, hence rd_only=0; the rollback follows nothing but a count, hence rd_only=1.
    EXPECT_EQ(lines(text, QStringLiteral("XCTEND rlbk=0, rd_only=0")), 1);
    EXPECT_EQ(lines(text, QStringLiteral("XCTEND rlbk=1, rd_only=1")), 1);
    EXPECT_EQ(lines(text, QStringLiteral("CLOSE #")), 4);
    // The plans SQLite chose, as row sources: a sort above the full scan, the update above its scan.
    const QString obj =
        queryRows(*system, QStringLiteral("select object_id from dba_objects where owner = 'ZULA' "
                                          "and object_name = 'TRACED'"))
            .value(0);
    // The object number is given out by the instance, so it is looked up and put in for %1, in
    // both places of the second plan. Each text ends in "CLOSE #1:" to prove that the row sources
    // come directly before the close, and that the cursor number 1 is used again.
    const QString plans[] = {
        QStringLiteral("STAT #1 id=1 cnt=3 pid=0 pos=1 obj=0 op='SORT ORDER BY'\n"
                       "STAT #1 id=2 cnt=3 pid=1 pos=1 obj=%1 op='TABLE ACCESS FULL TRACED'\n"
                       "CLOSE #1:"),
        QStringLiteral("STAT #1 id=1 cnt=1 pid=0 pos=1 obj=%1 op='UPDATE  TRACED'\n"
                       "STAT #1 id=2 cnt=1 pid=1 pos=1 obj=%1 op='TABLE ACCESS FULL TRACED'\n"
                       "CLOSE #1:"),
    };
    for (const QString& plan : plans)
        EXPECT_TRUE(text.contains(plan.arg(obj))) << plan.arg(obj).toStdString();
    // The two plans above account for four of these lines, which leaves one for the other two
    // statements together.
    EXPECT_EQ(lines(text, QStringLiteral("STAT #")), 5);
    EXPECT_TRUE(text.contains(QStringLiteral("oct=6 ")));
    EXPECT_TRUE(text.contains(QStringLiteral("EXEC #1:")));
    // Cursor numbers and timings may vary, but the order may not: PARSE directly after the
    // statement text, then EXEC. The row count is r=0 when parsing and r=1 when running, for the
    // one row updated.
    QRegularExpression update(
        QStringLiteral(R"(update zula\.traced set name = 'ENA' where id = 1\nEND OF STMT\n)"
                       R"(PARSE #\d+:c=\d+,e=\d+,p=\d+,cr=\d+,cu=\d+,mis=[01],r=0,dep=0,)"
                       R"(og=1,tim=\d+\nEXEC #\d+:c=\d+,e=\d+,p=\d+,cr=\d+,cu=\d+,mis=0,r=1,)"));
    EXPECT_TRUE(update.match(text).hasMatch()) << text.toStdString();
    // Never a password.
    EXPECT_FALSE(text.contains(QStringLiteral("Sekret99"), Qt::CaseInsensitive));
    // Shows that the statement did reach the file. Without this, the check before it would also
    // pass if the statement had not been traced at all.
    EXPECT_TRUE(text.contains(QStringLiteral("alter user spy identified by ********")));

    // What the trace viewer looks for: the SPID within 20 characters after the first "id:", a "pid:" line.
    const qsizetype at = text.indexOf(QStringLiteral("id:"));
    // Must stop the test here: with -1 the next check would search an unrelated piece of the text.
    ASSERT_GE(at, 0);
    EXPECT_TRUE(text.mid(at + 3, 20).toUpper().contains(id[2])) << text.mid(at, 40).toStdString();
    EXPECT_TRUE(text.split(u'\n').filter(QStringLiteral("pid:")).value(0).contains(id[2]));
    EXPECT_TRUE(text.contains(QStringLiteral("*** SESSION ID:(%1.%2) ").arg(id[0], id[1])));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Dump file ")));

    // Off: the next statements leave the file as it was.
    execute(*system, traceBlock(id[0], id[1], false));
    EXPECT_EQ(probe.ask(QStringLiteral("Q select id from zula.traced where id = 2")),
              (QStringList{"ROW 2", "DONE"}));
    // Compares the whole file, so even one added line fails. This works because the ROLLBACK above
    // had the last cursor closed before the text was read.
    EXPECT_EQ(readAll(path), text);
}

// The refused calls come first, so the session is not being traced when the last call switches it
// off; that call must still succeed.
TEST_F(Trace, TheSwitchNeedsTheRightAndALiveSession) {
    auto system = instance->logOn(QStringLiteral("SYSTEM"));
    auto zula = instance->logOn(QStringLiteral("ZULA"));
    const QStringList id = sessionOf(*system, QStringLiteral("ZULA"));
    ASSERT_EQ(id.size(), 3);
    struct Case {
        TOracleSession* session;
        QString sid, serial;
        QString error;
    };
    // The third case has a live SID with a serial number one too high. Both must match, so that a
    // switch meant for an ended session cannot hit a later one that got the same SID.
    const Case cases[] = {
        // Without the right, PL/SQL does not know the package (Oracle hides what one may not run).
        {zula.get(), id[0], id[1],
         QStringLiteral("ORA-06550: line 2, column 1:\nPLS-00201: identifier 'SYS.DBMS_SYSTEM' must be "
                        "declared\nORA-06550: line 2, column 1:\nPL/SQL: Statement ignored")},
        {system.get(), QStringLiteral("999"), QStringLiteral("1"),
         QStringLiteral("ORA-00030: User session ID does not exist.\nORA-06512: at line 2")},
        {system.get(), id[0], QString::number(id[1].toInt() + 1),
         QStringLiteral("ORA-00030: User session ID does not exist.\nORA-06512: at line 2")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(*c.session, traceBlock(c.sid, c.serial, true)), c.error) << c.sid.toStdString();
    // Oracle asks for the ALTER SESSION privilege to trace one's own session.
    EXPECT_EQ(errorOf(*zula, QStringLiteral("ALTER SESSION SET SQL_TRACE = TRUE")),
              QStringLiteral("ORA-01031: insufficient privileges"));
    EXPECT_EQ(errorOf(*system, QStringLiteral("alter session set sql_trace = maybe")),
              QStringLiteral("ORA-00922: missing or invalid option"));
    // A user with the DBA role may.
    EXPECT_EQ(errorOf(*system, traceBlock(id[0], id[1], false)), QString());
    QFile::remove(traceFile(*system, id[2]));
}

TEST_F(Trace, AlterSessionTracesTheOwnSession) {
    // ALTER SESSION is the privilege whose lack gives ZULA the ORA-01031 in the test above.
    instance->run(QStringLiteral("create user tracer identified by tracer;\n"
                                 "grant create session, alter session to tracer;\n"
                                 "grant select on zula.traced to tracer;\n"));
    auto tracer = instance->logOn(QStringLiteral("TRACER"), QStringLiteral("tracer"));
    // The session data is looked up through SYSTEM, since TRACER is granted nothing beyond what
    // its own statements here need.
    auto system = instance->logOn(QStringLiteral("SYSTEM"));
    const QStringList id = sessionOf(*system, QStringLiteral("TRACER"));
    ASSERT_EQ(id.size(), 3);
    const QString path = traceFile(*system, id[2]);
    QFile::remove(path);
    execute(*tracer, QStringLiteral("ALTER SESSION SET SQL_TRACE = TRUE"));
    EXPECT_EQ(queryRows(*tracer, QStringLiteral("select id from zula.traced where id > 1 order by id")),
              (QStringList{"2", "3"}));
    {
        // Bind values are written, a password's masked.
        TOracleDataSet ds(tracer.get());
        // The condition on :geslo holds only if a value really arrives, so finding the row shows
        // that masking touches the trace and not the bind itself.
        ds.SQL =
            QStringList{QStringLiteral("select name from zula.traced where id = :id and :geslo is not null")};
        ds.DeclareVariable(QStringLiteral("id"), otInteger);
        ds.DeclareVariable(QStringLiteral("geslo"), otString);
        ds.SetVariable(QStringLiteral("id"), 2);
        ds.SetVariable(QStringLiteral("geslo"), QStringLiteral("Skrito123"));
        ds.Open();
        EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("dve"));
    }
    execute(*tracer, QStringLiteral("ALTER SESSION SET SQL_TRACE = FALSE"));
    EXPECT_EQ(queryRows(*tracer, QStringLiteral("select name from zula.traced where id = 3")),
              QStringList{"tri"});
    const QString text = readAll(path);
    EXPECT_TRUE(text.contains(QStringLiteral("select id from zula.traced where id > 1 order by id")));
    EXPECT_FALSE(text.contains(QStringLiteral("where id = 3")));
    // Two rows from the first query and one from the data set. The query for id 3 ran after the
    // switch-off and adds none.
    EXPECT_EQ(fetchedRows(text), 3);
    EXPECT_TRUE(text.contains(QStringLiteral("BINDS #")));
    EXPECT_TRUE(text.contains(QStringLiteral(" Bind#0\n  oacdty=02 mxl=22(22)")));
    EXPECT_TRUE(text.contains(QStringLiteral("  value=2\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("  value=\"********\"\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("Skrito123")));
    // Switched on again: the same file goes on, with the session's line again.
    execute(*tracer, QStringLiteral("alter session set sql_trace=true"));
    EXPECT_EQ(queryRows(*tracer, QStringLiteral("select name from zula.traced where id = 3")),
              QStringList{"tri"});
    const QString more = readAll(path);
    EXPECT_TRUE(more.startsWith(text));
    // The session line is written at each switch-on, so it is there twice, while the header from
    // the start of the file stays single.
    EXPECT_EQ(more.count(QStringLiteral("*** SESSION ID:(%1.%2)").arg(id[0], id[1])), 2);
    EXPECT_EQ(more.count(QStringLiteral("Dump file ")), 1);
    EXPECT_TRUE(more.contains(QStringLiteral("where id = 3")));
}

TEST_F(Trace, FailingCallsLeaveTheirErrorInTheFile) {
    instance->run(QStringLiteral("create table zula.traced_key (id number(5) primary key);\n"
                                 "insert into zula.traced_key values (1);\ncommit;\n"));
    auto system = instance->logOn(QStringLiteral("SYSTEM"));
    const QStringList id = sessionOf(*system, QStringLiteral("SYSTEM"));
    ASSERT_EQ(id.size(), 3);
    const QString path = traceFile(*system, id[2]);
    QFile::remove(path);
    execute(*system, QStringLiteral("alter session set sql_trace = true"));
    struct Case {
        const char* sql;
        int code;
        bool parsed; // failed running, not before
    };
    // The flag picks the form expected in the file. An unknown table or column fails while parsing
    // and leaves a PARSE ERROR; the duplicate key shows up only when the insert runs, so that
    // statement has a normal cursor first.
    const Case cases[] = {
        {"select * from zula.no_such_table", 942, false},
        {"insert into zula.traced_key values (1)", 1, true},
        {"select id from zula.traced where no_such_column = 1", 904, false},
    };
    // The code is padded to five digits, so 942 becomes ORA-00942 and 1 becomes ORA-00001. The
    // trace file has the bare number, as in err=942.
    for (const Case& c : cases)
        EXPECT_TRUE(errorOf(*system, QString::fromLatin1(c.sql))
                        .startsWith(QStringLiteral("ORA-%1").arg(c.code, 5, 10, QChar(u'0'))))
            << c.sql;
    // After the errors the session goes on being traced.
    EXPECT_EQ(queryRows(*system, QStringLiteral("select count(*) from zula.traced")), QStringList{"3"});
    execute(*system, QStringLiteral("alter session set sql_trace = false"));
    const QString text = readAll(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromLatin1(c.sql);
        if (c.parsed) {
            // Its text as a parsed cursor, its EXEC, then the error of that cursor.
            const QRegularExpression parsed(
                QStringLiteral("PARSING IN CURSOR #(\\d+) [^\n]*\n") + QRegularExpression::escape(sql) +
                QStringLiteral("\nEND OF STMT\n(?:.*\n)*?EXEC #\\1:[^\n]*\nERROR #\\1:err=%1 tim=\\d+\n")
                    .arg(c.code));
            EXPECT_TRUE(parsed.match(text).hasMatch()) << text.toStdString();
        } else {
            // The length is that of the statement text: the first case has 32 characters and so
            // expects len=32 and err=942, with the text itself on the next line.
            const QRegularExpression error(
                QStringLiteral("PARSE ERROR #\\d+:len=%1 dep=0 uid=\\d+ oct=3 lid=\\d+ "
                               "tim=\\d+ err=%2\n")
                    .arg(sql.size())
                    .arg(c.code) +
                QRegularExpression::escape(sql) + u'\n');
            EXPECT_TRUE(error.match(text).hasMatch()) << text.toStdString();
        }
    }
    EXPECT_EQ(lines(text, QStringLiteral("PARSE ERROR #")), 2);
    EXPECT_EQ(lines(text, QStringLiteral("ERROR #")), 1);
}

// A trace that cannot be written must not disturb anyone: neither the switching session nor the
// traced one may see an error, and only the alert log tells of it.
TEST_F(Trace, AnUnwritableTraceFolderLeavesANoteInTheAlertLog) {
    auto system = instance->logOn(QStringLiteral("SYSTEM"));
    Probe probe(*instance, QStringLiteral("ZULA"));
    const QStringList id = sessionOf(*system, QStringLiteral("ZULA"));
    ASSERT_EQ(id.size(), 3);
    const QString path = traceFile(*system, id[2]);
    const QString folder = QFileInfo(path).absolutePath();
    // The alert log is where V$PARAMETER says, as an administrator looks for it.
    const QStringList background = queryRows(
        *system, QStringLiteral("select value from v$parameter where name = 'background_dump_dest'"));
    ASSERT_EQ(background.size(), 1);
    // Canonical paths are compared, so that links or another spelling of the same folder make no
    // difference.
    EXPECT_EQ(QFileInfo(background[0]).canonicalFilePath(),
              QFileInfo(TestInstance::folder()).canonicalFilePath());
    const QString alert =
        QDir(background[0]).absoluteFilePath(QStringLiteral("alert_%1.log").arg(instance->name().toLower()));
    // Removed so that the note read later comes from this test and stands at the start of the
    // file.
    QFile::remove(alert);
    // A file where the folder should be: nobody can write there, not even an administrator.
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".away")));
    {
        // Opening for writing creates the empty file, and the end of the block closes it.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(errorOf(*system, traceBlock(id[0], id[1], true)), QString());
    EXPECT_EQ(probe.ask(QStringLiteral("Q select count(*) from zula.traced")),
              (QStringList{"ROW 3", "DONE"}));
    // Sets the name to itself and is rolled back, so the shared table keeps its content.
    EXPECT_EQ(probe.ask(QStringLiteral("X update zula.traced set name = name where id = 2")),
              QStringList{"DONE 1"});
    EXPECT_EQ(probe.ask(QStringLiteral("ROLLBACK")), QStringList{"DONE"});
    // The blocking file has to go before the folder can take its name back. Once the blocker is in
    // place only EXPECT checks come before this point, so a failed one does not leave the shared
    // instance without its folder.
    QFile::remove(folder);
    QDir().rename(folder + QStringLiteral(".away"), folder);

    const QString note = readAll(alert);
    // Oracle's style: the time, then the error and what it concerns.
    static const QRegularExpression when(QStringLiteral(R"(^\w{3} \w{3} +\d+ \d\d:\d\d:\d\d \d{4}\n)"));
    // Without the multiline option ^ matches only at the start of the text, so the time must be
    // the very first line.
    EXPECT_TRUE(when.match(note).hasMatch()) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("ORA-27040: file create error, unable to create file\n")));
    EXPECT_TRUE(note.contains(QDir::toNativeSeparators(path))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("(%1.%2)").arg(id[0], id[1])));
    // Checked with the real folder back in place, to show that no trace file was put there in the
    // meantime.
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
