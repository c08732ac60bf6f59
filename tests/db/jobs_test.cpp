// The job queue of the embedded instance: DBMS_JOB jobs that really run, fail, break and move to another
// process when the coordinating one dies; the statistics sampler's job; the scheduler's jobs.
#include "db/dbtest.h"
#include "support/testfiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>

using namespace zu::db;
using zu::test::errorOf;
using zu::test::execute;
using zu::test::queryRows;
using zu::test::TestInstance;

namespace {

// Polls until the condition holds; false after the timeout.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
    // The condition is tested before the clock, so it is tried at least once, and one that comes
    // true during the last sleep still counts. The whole wait can exceed the timeout by one sleep
    // and the time the condition itself takes.
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs) return false;
        QThread::msleep(50);
    }
    return true;
}

// Returns the first row as text, its columns joined by "|" as queryRows gives them. No row and a
// single NULL column both give an empty string, so a caller that must know whether the row exists
// has to select a column that is not NULL, such as the job number.
QString one(TOracleSession& s, const QString& sql) {
    const QStringList rows = queryRows(s, sql);
    return rows.isEmpty() ? QString() : rows.front();
}

// DBMS_JOB.SUBMIT through a block, as a program calls it; the job's number.
qint64 submit(TOracleSession& s, const QString& what, const QString& interval) {
    TOracleQuery q(&s);
    // The block commits, so that the job is visible beyond the session that submits it. The first
    // run is due at once because the date passed is sysdate; the interval matters only for the
    // runs after it.
    q.SQL =
        QStringList{QStringLiteral("begin dbms_job.submit(:job, :what, sysdate, :interval); commit; end;")};
    q.DeclareVariable(QStringLiteral("job"), otInteger);
    q.DeclareVariable(QStringLiteral("what"), otString);
    q.DeclareVariable(QStringLiteral("interval"), otString);
    q.SetVariable(QStringLiteral("what"), what);
    // The interval travels as the text of an expression and not as a date. The text "null"
    // therefore means a job that runs once.
    q.SetVariable(QStringLiteral("interval"), interval);
    q.Execute();
    return q.GetVariable(QStringLiteral("job")).AsInteger();
}

// The column goes into the statement as it stands, so an expression over DBA_JOBS such as "broken
// || failures" works too. The result is empty when the job has left the queue as well as when the
// value is NULL.
QString jobColumn(TOracleSession& s, qint64 job, const char* column) {
    return one(s,
               QStringLiteral("select %1 from dba_jobs where job = %2").arg(QLatin1String(column)).arg(job));
}

// This job leaves a trace that can be checked afterwards, the segment LARGERB being ONLINE. The
// one below names a segment that does not exist, so each of its runs raises an error.
const QString kLargeOnline = QStringLiteral("arda_util.activateLARGERB('LARGERB','ONLINE');");
const QString kFails = QStringLiteral("arda_util.activateLARGERB('NOSUCH','ONLINE');");

TEST(Jobs, AJobRunsAgainAndAgainUntilRemoved) {
    TestInstance db(TestInstance::standardScripts());
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    // A day has 86400 seconds, so 1/86400 asks for the next run one second later.
    const qint64 job = submit(*system, kLargeOnline, QStringLiteral("sysdate + 1/86400"));
    // The expected row ends in a bare "|" because FAILURES is still NULL before the first run;
    // after a successful one it is 0, as checked below.
    EXPECT_EQ(
        queryRows(*system, QStringLiteral("select log_user, priv_user, schema_user, broken, interval, what, "
                                          "failures from dba_jobs where job = %1")
                               .arg(job)),
        QStringList{QStringLiteral("SYSTEM|SYSTEM|SYSTEM|N|sysdate + 1/86400|%1|").arg(kLargeOnline)});
    // It ran: its work is there, LAST_DATE is set and NEXT_DATE lies after it.
    ASSERT_TRUE(waitFor([&] { return !jobColumn(*system, job, "last_date").isEmpty(); }));
    EXPECT_EQ(
        one(*system, QStringLiteral("select status from dba_rollback_segs where segment_name = 'LARGERB'")),
        QStringLiteral("ONLINE"));
    // Written as year to second with fixed widths, the dates compare as strings in the order of
    // time. The wait below can therefore use a plain > and ends once a run falls in a later
    // second.
    const QString firstRun = jobColumn(*system, job, "to_char(last_date, 'YYYYMMDDHH24MISS')");
    EXPECT_EQ(jobColumn(*system, job, "failures"), QStringLiteral("0"));
    // The CASE has no ELSE, so a NEXT_DATE that is not later gives NULL and with it an empty
    // string, which fails the comparison.
    EXPECT_EQ(jobColumn(*system, job, "case when next_date > last_date then 'later' end"),
              QStringLiteral("later"));
    // And again a second later.
    ASSERT_TRUE(waitFor(
        [&] { return jobColumn(*system, job, "to_char(last_date, 'YYYYMMDDHH24MISS')") > firstRun; }));
    // The jobs page's statements.
    EXPECT_EQ(
        errorOf(*system, QStringLiteral("select \nJOB,LOG_USER, PRIV_USER,SCHEMA_USER,LAST_DATE,LAST_SEC,"
                                        "THIS_DATE,THIS_SEC,\nNEXT_DATE ,NEXT_SEC ,TOTAL_TIME,BROKEN ,"
                                        "INTERVAL,FAILURES,WHAT,NLS_ENV\nfrom dba_jobs\n")),
        QString());
    EXPECT_EQ(
        errorOf(*system, QStringLiteral("select    jr.job, s.sid, s.serial#, p.spid, jr.last_date, "
                                        "jr.last_sec,jr.this_date,jr.this_sec\nfrom\n   dba_jobs_running "
                                        "jr,  v$session s,  v$process p\nwhere\n   jr.sid = s.sid    and  "
                                        "  s.paddr = p.addr")),
        QString());
    // The page's removal, and a number that is no job.
    execute(*system, QStringLiteral("begin dbms_job.broken(%1,true); dbms_job.remove(%1); end;").arg(job));
    // An empty job number can only mean that the row is gone, since a job in the queue has its
    // number.
    EXPECT_EQ(jobColumn(*system, job, "job"), QString());
    for (const QString& call : {QStringLiteral("begin dbms_job.remove(%1); end;"),
                                QStringLiteral("begin\n  dbms_job.broken(%1,TRUE);\nend;"),
                                QStringLiteral("begin dbms_job.run(%1); end;")})
        EXPECT_TRUE(
            errorOf(*system, call.arg(job))
                .startsWith(
                    QStringLiteral("ORA-23421: job number %1 is not a job in the job queue").arg(job)))
            << call.toStdString();
}

TEST(Jobs, AnotherUsersJobIsNoneOfTheirsButADbaMayChangeIt) {
    TestInstance db(TestInstance::standardScripts());
    auto zula = db.logOn(QStringLiteral("ZULA"));
    auto rarive = db.logOn(QStringLiteral("RARIVE"));
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    // The block does nothing and the next run is a day away, so the job stays in the queue for the
    // whole test, whether or not its first run has already happened.
    const qint64 job = submit(*zula, QStringLiteral("null;"), QStringLiteral("sysdate + 1"));
    EXPECT_TRUE(errorOf(*rarive, QStringLiteral("begin dbms_job.remove(%1); end;").arg(job))
                    .startsWith(QStringLiteral("ORA-23421")));
    // SYSTEM may change a job that is ZULA's, where RARIVE was told that there is no such job.
    execute(*system, QStringLiteral("begin dbms_job.broken(%1,true); end;").arg(job));
    // Breaking a job also moves its next date to the year 4000, out of reach of the queue. "Y4000"
    // is the broken flag followed by that year, read through ZULA's session to show that the
    // change is seen outside SYSTEM's.
    EXPECT_EQ(jobColumn(*zula, job, "broken || to_char(next_date, 'YYYY')"), QStringLiteral("Y4000"));
    // A WHAT the engine cannot run is refused when submitted.
    TOracleQuery q(zula.get());
    // The statement is run through a query of its own because the block has the output variable
    // :job, which must be declared before it executes.
    q.SQL = QStringList{QStringLiteral("begin dbms_job.submit(:job, 'no_such_routine(1);'); end;")};
    q.DeclareVariable(QStringLiteral("job"), otInteger);
    EXPECT_THROW(q.Execute(), EOracleError);
}

TEST(Jobs, AJobWithoutIntervalRunsOnceAndLeavesTheQueue) {
    TestInstance db(TestInstance::standardScripts());
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    const qint64 job = submit(*system, kLargeOnline, QStringLiteral("null"));
    // With no next date to compute, the row is removed after the successful run, so an empty job
    // number is the sign that it finished.
    ASSERT_TRUE(waitFor([&] { return jobColumn(*system, job, "job").isEmpty(); }));
    // The row's absence alone would not prove that the job did its work; the segment's status
    // does.
    EXPECT_EQ(
        one(*system, QStringLiteral("select status from dba_rollback_segs where segment_name = 'LARGERB'")),
        QStringLiteral("ONLINE"));
}

TEST(Jobs, AFailingJobIsRetriedLaterThenBrokenAfterSixteenFailures) {
    TestInstance db(TestInstance::standardScripts());
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    // The interval of a day counts only after a success. After a failure the next date comes from
    // the retry delay, which is what the test measures.
    const qint64 job = submit(*system, kFails, QStringLiteral("sysdate + 1"));
    // Oracle's first retry comes a minute later.
    ASSERT_TRUE(waitFor([&] { return jobColumn(*system, job, "failures") == u"1"; }));
    // The difference of two dates is in days, so 86400 turns it into seconds. The delay is 60
    // seconds from the failure, and the time until the poll notices it is already spent, hence the
    // range from 55 to 60.
    const double wait = jobColumn(*system, job, "round((next_date - sysdate) * 86400)").toDouble();
    EXPECT_GE(wait, 55);
    EXPECT_LE(wait, 60);
    EXPECT_EQ(jobColumn(*system, job, "broken"), QStringLiteral("N"));
    // LAST_DATE records successful runs only, so it stays empty after a failure.
    EXPECT_EQ(jobColumn(*system, job, "last_date"), QString());
    // With the first retry step shortened (as tests may), the failures run up to sixteen at once.
    ASSERT_EQ(zu::test::rewriteInstanceFile(
                  db, "INSERT INTO zdb_meta(key, value) VALUES ('job_retry_seconds', '0')"),
              "");
    // The shortened step applies to retries planned from now on. The one already planned is still
    // up to a minute away, so it is moved to the present by hand.
    execute(*system, QStringLiteral("begin dbms_job.next_date(%1, sysdate); commit; end;").arg(job));
    // One failure is already counted, so fifteen more runs must fail before the job is broken;
    // that is why the wait is longer than the usual ten seconds.
    ASSERT_TRUE(waitFor([&] { return jobColumn(*system, job, "broken") == u"Y"; }, 20000));
    // The sixteenth failure breaks the job and, as a call of broken would, sets its next date to
    // the year 4000.
    EXPECT_EQ(jobColumn(*system, job, "failures || ' ' || to_char(next_date, 'YYYY')"),
              QStringLiteral("16 4000"));
    // The coordinator went on: another job still runs.
    const qint64 good = submit(*system, QStringLiteral("null;"), QStringLiteral("null"));
    ASSERT_TRUE(waitFor([&] { return jobColumn(*system, good, "job").isEmpty(); }));
    // Run by hand it fails with ORA-12011; mended and run by hand with success, it is whole again.
    EXPECT_TRUE(errorOf(*system, QStringLiteral("begin dbms_job.run(%1); end;").arg(job))
                    .startsWith(QStringLiteral("ORA-12011: execution of 1 jobs failed")));
    // A run by hand works on a broken job too, and its failure is counted on top: 16 becomes 17.
    EXPECT_EQ(jobColumn(*system, job, "failures"), QStringLiteral("17"));
    // Replacing the text does not by itself mend the job; the successful run that follows clears
    // the broken flag and sets the failures back to 0.
    execute(*system, QStringLiteral("begin dbms_job.what(%1, 'null;'); dbms_job.run(%1); end;").arg(job));
    EXPECT_EQ(jobColumn(*system, job, "broken || failures"), QStringLiteral("N0"));
    EXPECT_FALSE(jobColumn(*system, job, "last_date").isEmpty());
}

// A second program on the instance, started before this one opens a session there.
class Program {
public:
    // Starts the probe with the instance's name, a user and the password, then waits for its line
    // "READY " with the process number. Returning only after that line fixes the order the tests
    // rely on: the other process has its session before the test opens one.
    Program(const TestInstance& db, const QString& user) {
        m_p.start(zu::test::binaryPath(QStringLiteral("db_session_probe")), {db.name(), user, db.password()});
        m_p.waitForReadyRead(20000);
        const QString ready = QString::fromUtf8(m_p.readLine()).trimmed();
        EXPECT_TRUE(ready.startsWith(QLatin1String("READY "))) << ready.toStdString();
        // Everything after the first space is taken, so "READY 4711" gives "4711". Without a READY
        // line the check above has failed and the number is not usable.
        m_pid = ready.section(u' ', 1);
    }
    // A probe still running is asked to leave with EXIT and is killed only if it has not gone
    // after ten seconds. After killHard it is no longer running, so nothing is sent.
    ~Program() {
        if (m_p.state() == QProcess::Running) {
            m_p.write("EXIT\n");
            if (!m_p.waitForFinished(10000)) m_p.kill();
        }
    }
    const QString& pid() const { return m_pid; }
    void killHard() {
        m_p.kill(); // SIGKILL: nothing of it is tidied up
        // Waiting also collects the dead child; until then its process number would still exist,
        // and another process could take it for one that is alive.
        m_p.waitForFinished(10000);
    }

private:
    QProcess m_p;
    QString m_pid;
};

TEST(Jobs, WhenTheCoordinatingProcessIsKilledAnotherRunsTheJobs) {
    TestInstance db(TestInstance::standardScripts());
    // The probe must come before the logon below, because the first process on the instance is the
    // one that coordinates the jobs.
    Program first(db, QStringLiteral("ZULA"));
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    // The half second of sleep keeps each run visible in DBA_JOBS_RUNNING long enough for a poll
    // every 50 milliseconds to meet it. The interval of one second gives many such runs.
    const qint64 job =
        submit(*system, QStringLiteral("dbms_lock.sleep(0.5);"), QStringLiteral("sysdate + 1/86400"));
    // Who runs it: the process of the job's session, a job queue process in V$SESSION.
    auto runner = [&] {
        // Gives the process number, a space and the program name, or an empty string between two
        // runs, when the job is not in DBA_JOBS_RUNNING.
        return one(*system, QStringLiteral("select s.process || ' ' || s.program from dba_jobs_running jr, "
                                           "v$session s where jr.sid = s.sid and jr.job = %1")
                                .arg(job));
    };
    QString seen;
    // The value is kept from inside the condition. Asking again after the wait could fall between
    // two runs and find nothing.
    ASSERT_TRUE(waitFor([&] { return !(seen = runner()).isEmpty(); }));
    EXPECT_EQ(seen.section(u' ', 0, 0), first.pid());
    // The suffix (J000) marks the session as a job queue process, not the one the probe opened for
    // its user.
    EXPECT_TRUE(seen.endsWith(QLatin1String("(J000)"))) << seen.toStdString();
    first.killHard();
    // This process takes over, though the killed one left its run unfinished.
    const QString self = QString::number(QCoreApplication::applicationPid());
    // Only a run by this very process ends the wait. It must come even though the killed process
    // could not clear the mark of its unfinished run.
    ASSERT_TRUE(waitFor([&] { return runner().section(u' ', 0, 0) == self; })) << runner().toStdString();
    // Seeing the job run shows only that it was started here. A later LAST_DATE shows that a run
    // also came to its end after the takeover.
    const QString before = jobColumn(*system, job, "to_char(last_date, 'YYYYMMDDHH24MISS')");
    ASSERT_TRUE(
        waitFor([&] { return jobColumn(*system, job, "to_char(last_date, 'YYYYMMDDHH24MISS')") > before; }));
}

TEST(Jobs, JobsRunOnlyWhileAProgramHasTheInstanceOpen) {
    TestInstance db(TestInstance::standardScripts());
    qint64 job = 0;
    {
        // The session lives in this inner block, so that it is closed and no program has the
        // instance open during the sleep that follows.
        auto system = db.logOn(QStringLiteral("SYSTEM"));
        TOracleQuery q(system.get());
        // The first run is set one second ahead, where submit() would make it due at once;
        // otherwise the job could run while this session is still open. With the interval null,
        // the row's presence later tells whether it has run.
        q.SQL = QStringList{
            QStringLiteral("begin dbms_job.submit(:job, 'null;', sysdate + 1/86400, 'null'); end;")};
        q.DeclareVariable(QStringLiteral("job"), otInteger);
        q.Execute();
        job = q.GetVariable(QStringLiteral("job")).AsInteger();
    }
    // Nobody has it open: the job waits.
    QThread::msleep(2500);
    // Open, but with job_queue_processes 0: it still waits.
    ASSERT_EQ(zu::test::rewriteInstanceFile(db, "INSERT INTO zdb_parameters(num, name, type, value) VALUES "
                                                "(100, 'job_queue_processes', 3, '0')"),
              "");
    // The parameter is written before this logon, so the instance is opened with the queue already
    // switched off.
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    EXPECT_EQ(
        one(*system, QStringLiteral("select value from v$parameter where name = 'job_queue_processes'")),
        QStringLiteral("0"));
    QThread::msleep(2000);
    // The job is overdue by several seconds by now. As a job without interval leaves the queue
    // after its run, the row still being there proves that it never ran.
    EXPECT_EQ(jobColumn(*system, job, "job"), QString::number(job));
    ASSERT_EQ(zu::test::rewriteInstanceFile(
                  db, "UPDATE zdb_parameters SET value = '4' WHERE name = 'job_queue_processes'"),
              "");
    // The same session stays open while the parameter changes, so the new value must be noticed
    // without a new logon.
    ASSERT_TRUE(waitFor([&] { return jobColumn(*system, job, "job").isEmpty(); }));
}

TEST(Jobs, TheStatisticsJobSamplesTheConfiguredStatistics) {
    TestInstance db(TestInstance::standardScripts());
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    // Configuration 7 samples the statistics 4, 6 and 202, with 5 and 15 as its two intervals in
    // minutes. These numbers come back in the checks below.
    execute(*system,
            QStringLiteral("insert into arda_util.arda_stat (statnrX0, intmr_x0, intmn_x0, stat__x0) "
                           "values (7, 5, 15, '4,6,202,')"));
    // The job samples in a session of its own, which sees the configuration only once it is
    // committed.
    system->Commit();
    TOracleQuery start(system.get());
    start.SQL = QStringList{QStringLiteral("begin"),
                            QStringLiteral("  arda_util.kestor.start_monitor(:statnr,:ret);"),
                            QStringLiteral("end;")};
    start.DeclareVariable(QStringLiteral("statnr"), otInteger);
    start.DeclareVariable(QStringLiteral("ret"), otString);
    start.SetVariable(QStringLiteral("statnr"), 7);
    start.Execute();
    // The sampler's job list and its configuration's job number.
    const QStringList jobs =
        queryRows(*system, QStringLiteral("select job,broken,what  from dba_jobs \n  where "
                                          "WHAT like '%GET_STATISTIC%' "));
    // The check stops the test here if there is no job, since front() needs at least one entry.
    ASSERT_EQ(jobs.size(), 1);
    const QString job = jobs.front().section(u'|', 0, 0);
    // The first column, the job number, was cut off above; the rest shows that the job is not
    // broken and that the configuration's number is written into its text.
    EXPECT_EQ(jobs.front().section(u'|', 1), QStringLiteral("N|ARDA_UTIL.KESTOR.GET_STATISTIC(7);"));
    // The configuration keeps the number of its job, so the two tables must agree.
    EXPECT_EQ(one(*system, QStringLiteral("select jobNr_X0 from arda_util.arda_stat where statnrX0 = 7")),
              job);
    // The first sample comes at once, the next one in the rush or normal interval.
    ASSERT_TRUE(waitFor([&] {
        return one(*system, QStringLiteral("select count(*) from arda_stat_rez where statnrX0=7")) == u"1";
    }));
    TOracleDataSet rez(system.get());
    rez.SQL = QStringList{QStringLiteral("select rezultX1 from arda_stat_rez where statnrX0 = 7")};
    rez.Open();
    const QString sample = rez.Fields(0).AsString();
    ASSERT_TRUE(sample.endsWith(QLatin1String("\r\n"))) << sample.toStdString();
    // Each line ends in CR LF, the last one too. Those two characters are cut off first, or the
    // split would add an empty line at the end that does not match the pattern.
    const QStringList lines = sample.chopped(2).split(QStringLiteral("\r\n"));
    // A line holds a session's SID and one value for each of the three statistics, every number
    // closed by "#". In "12#3#0#57#" session 12 has 3 for statistic 4, 0 for statistic 6 and 57
    // for statistic 202.
    static const QRegularExpression line(QStringLiteral(R"(^(\d+)#(\d+)#(\d+)#(\d+)#$)"));
    QStringList sids;
    for (const QString& l : lines) {
        const auto m = line.match(l);
        EXPECT_TRUE(m.hasMatch()) << l.toStdString();
        // One entry is added for every line, even for one that does not match, so that an index in
        // sids is also the index of the line.
        sids << m.captured(1);
    }
    // This session is one of those sampled; its commits (statistic 4) are counted.
    const QString mine = one(*system, QStringLiteral("select sid from v$session where username = 'SYSTEM'"));
    ASSERT_TRUE(sids.contains(mine)) << sample.toStdString();
    const QString mineLine = lines[sids.indexOf(mine)];
    // Field 1 is the value after the SID, that of statistic 4. The session committed the
    // configuration above, so it must be at least 1.
    EXPECT_GE(mineLine.section(u'#', 1, 1).toInt(), 1) << mineLine.toStdString();
    // A day has 1440 minutes. Rounding hides the seconds that have passed since the sample was
    // taken.
    const double next =
        one(*system, QStringLiteral("select round((next_date - sysdate) * 1440) from dba_jobs "
                                    "where job = %1")
                         .arg(job))
            .toDouble();
    // Which of the two intervals applies depends on when the test runs, so both are accepted.
    EXPECT_TRUE(next == 5 || next == 15) << next;
    // Stopped by the sampler, then activated again: it runs at once.
    execute(*system, QStringLiteral("begin\n  dbms_job.broken(%1,TRUE);\nend;").arg(job));
    // The call must both clear the broken flag and make the job due now. A second sample within
    // the ten seconds of the wait proves the latter, since the next regular one would be minutes
    // away.
    execute(*system, QStringLiteral("begin\n  arda_util.kestor.change_job_stat_next(%1);\nend;").arg(job));
    EXPECT_EQ(jobColumn(*system, job.toLongLong(), "broken"), QStringLiteral("N"));
    ASSERT_TRUE(waitFor([&] {
        return one(*system, QStringLiteral("select count(*) from arda_stat_rez where statnrX0=7")) == u"2";
    }));
    // A configuration that does not exist.
    start.SetVariable(QStringLiteral("statnr"), 99);
    // The same query runs again with only the number changed; an unknown configuration raises an
    // error instead of being passed over.
    EXPECT_THROW(start.Execute(), EOracleError);
}

TEST(Jobs, ASessionKilledWhileItSleepsStopsWaiting) {
    TestInstance db(TestInstance::standardScripts());
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    // The flag is atomic because both threads use it while they run. The error text and the timer
    // are written by the sleeper and read only after join(), which puts the accesses in order.
    std::atomic<bool> started{false};
    QString error;
    QElapsedTimer t;
    // The sleeper's session belongs to its own thread, as a job's does.
    std::thread sleeper([&] {
        auto zula = db.logOn(QStringLiteral("ZULA"));
        started = true;
        // The clock starts before the call that sleeps, so the time checked at the end includes
        // the whole of it.
        t.start();
        error = errorOf(*zula, QStringLiteral("begin dbms_lock.sleep(20); end;"));
    });
    // The started flag is asked first, so V$SESSION is not queried before ZULA's logon. Waiting
    // for ACTIVE makes the kill arrive while the statement is running and not between the logon
    // and the sleep.
    ASSERT_TRUE(waitFor([&] {
        return started &&
               one(*system, QStringLiteral("select count(*) from v$session where username = 'ZULA' "
                                           "and status = 'ACTIVE'")) == u"1";
    }));
    // The inner query gives the SID and serial number joined by a comma, the form that the
    // statement expects between its quotes.
    execute(*system, QStringLiteral("alter system kill session '") +
                         one(*system, QStringLiteral("select sid || ',' || serial# from v$session where "
                                                     "username = 'ZULA'")) +
                         QStringLiteral("'"));
    // The thread ends once its statement has failed or the full sleep is over, so the join needs
    // no timeout of its own.
    sleeper.join();
    EXPECT_TRUE(error.contains(QStringLiteral("ORA-00028"))) << error.toStdString();
    // A kill noticed only after the sleep would take at least 20 seconds; less than 10 means the
    // sleep itself was cut short.
    EXPECT_LT(t.elapsed(), 10000);
}

TEST(Jobs, SchedulerJobsRunAreLoggedAndDropped) {
    TestInstance db(TestInstance::standardScripts());
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    // The arguments are given by position. TRUE enables the job at once, FALSE keeps it after its
    // runs, and the last one is the comment that is checked below.
    execute(*system,
            QStringLiteral("begin dbms_scheduler.create_job('LARGE_ON', 'PLSQL_BLOCK', "
                           "'begin arda_util.activateLARGERB(''LARGERB'',''ONLINE''); end;', 0, null, "
                           "'FREQ=SECONDLY;INTERVAL=1', null, null, TRUE, FALSE, 'Vklopi'); end;"));
    // Created with only a name, a kind and an action, this job stays disabled, so it cannot fail
    // and be logged before the test runs it by hand.
    execute(*system, QStringLiteral("begin dbms_scheduler.create_job('BROKEN_ONE', 'PLSQL_BLOCK', "
                                    "'begin arda_util.activateLARGERB(''NOSUCH'',''ONLINE''); end;'); end;"));
    const QString jobs = QStringLiteral(
        "select owner, job_name, comments, job_type, job_action, schedule_type, start_date, last_start_date, "
        "last_run_duration, \n       next_run_date, nls_env, repeat_interval, enabled, run_count, "
        "failure_count, "
        "nls_env\nfrom dba_scheduler_jobs \nwhere owner not in ('SYS','ORACLE_OCM')");
    // Only the statement's success is checked here, that is, that the view has all the columns the
    // page selects.
    EXPECT_EQ(errorOf(*system, jobs), QString());
    // Two runs are needed to show that the calendar expression repeats the job; one could come
    // from the start alone.
    ASSERT_TRUE(waitFor([&] {
        return one(*system,
                   QStringLiteral("select run_count from dba_scheduler_jobs where job_name = 'LARGE_ON'"))
                   .toInt() >= 2;
    }));
    EXPECT_EQ(
        one(*system, QStringLiteral("select status from dba_rollback_segs where segment_name = 'LARGERB'")),
        QStringLiteral("ONLINE"));
    // The schedule type is CALENDAR because the repeat interval is a calendar expression, and the
    // owner is the session's user because the name was given without one.
    EXPECT_EQ(one(*system, QStringLiteral("select owner || ' ' || schedule_type || ' ' || enabled || ' ' || "
                                          "comments from dba_scheduler_jobs where job_name = 'LARGE_ON'")),
              QStringLiteral("SYSTEM CALENDAR TRUE Vklopi"));
    // The run log, as the detail list reads it.
    TOracleDataSet log(system.get());
    log.SQL = QStringList{
        QStringLiteral("select LOG_ID, LOG_DATE, OWNER, JOB_NAME, STATUS, ERROR#, REQ_START_DATE, "
                       "ACTUAL_START_DATE, RUN_DURATION,  CPU_USED"),
        QStringLiteral("from DBA_SCHEDULER_JOB_RUN_DETAILS "),
        QStringLiteral("where owner not in ('SYS','ORACLE_OCM') "),
        QStringLiteral("AND JOB_NAME = :JOB_NAME"), QStringLiteral("ORDER BY LOG_DATE DESC")};
    log.DeclareVariable(QStringLiteral("JOB_NAME"), otString);
    log.SetVariable(QStringLiteral("JOB_NAME"), QStringLiteral("LARGE_ON"));
    log.Open();
    // The newest run comes first, and the checks below read that row only.
    ASSERT_FALSE(log.Eof());
    EXPECT_EQ(log.FieldByName(QStringLiteral("STATUS")).AsString(), QStringLiteral("SUCCEEDED"));
    EXPECT_EQ(log.FieldByName(QStringLiteral("ERROR#")).AsString(), QStringLiteral("0"));
    // The duration is an interval's text, with nine digits of days, then hours, minutes and
    // seconds. The prefix leaves the seconds open, so any run shorter than a minute passes.
    EXPECT_TRUE(log.FieldByName(QStringLiteral("RUN_DURATION"))
                    .AsString()
                    .startsWith(QLatin1String("+000000000 00:00:")));
    // The disabled job runs only when asked; it fails and says why.
    EXPECT_TRUE(errorOf(*system, QStringLiteral("begin dbms_scheduler.run_job('BROKEN_ONE'); end;"))
                    .startsWith(QStringLiteral("ORA-01534")));
    // The log keeps the error as a number, so ORA-01534 appears as 1534 without its leading zero.
    EXPECT_EQ(
        one(*system, QStringLiteral("select status || ' ' || error# from dba_scheduler_job_run_details where "
                                    "job_name = 'BROKEN_ONE'")),
        QStringLiteral("FAILED 1534"));
    // The run by hand counts as a failure like a planned one, but it does not enable the job.
    EXPECT_EQ(
        one(*system, QStringLiteral("select failure_count || ' ' || enabled from dba_scheduler_jobs where "
                                    "job_name = 'BROKEN_ONE'")),
        QStringLiteral("1 FALSE"));
    EXPECT_EQ(
        errorOf(*system, QStringLiteral(
                             "select jr.owner, jr.job_name, jr.running_instance, jr.session_id, s.serial#, "
                             "p.spid, jr.elapsed_time, jr.cpu_used \nfrom dba_scheduler_running_jobs  jr,  "
                             "v$session s,  v$process p\nwhere jr.session_id = s.sid     \n  and s.paddr = "
                             "p.addr  \n  and owner not in ('SYS','ORACLE_OCM') \norder by owner, job_name")),
        QString());
    // Disabled, it stops; dropped, it is gone and its name free again.
    execute(*system, QStringLiteral("begin dbms_scheduler.disable('LARGE_ON'); end;"));
    EXPECT_EQ(
        one(*system, QStringLiteral("select enabled from dba_scheduler_jobs where job_name = 'LARGE_ON'")),
        QStringLiteral("FALSE"));
    // A dropped job is no longer found by name, so enabling it afterwards must give an error and
    // must not create it anew.
    execute(*system, QStringLiteral("begin dbms_scheduler.drop_job('LARGE_ON'); end;"));
    EXPECT_TRUE(errorOf(*system, QStringLiteral("begin dbms_scheduler.enable('LARGE_ON'); end;"))
                    .startsWith(QStringLiteral("ORA-27475: \"SYSTEM.LARGE_ON\" must be a job")));
    // Names and kinds that are not there.
    EXPECT_TRUE(
        errorOf(*system, QStringLiteral("begin dbms_scheduler.create_job('BROKEN_ONE', 'PLSQL_BLOCK', "
                                        "'begin null; end;'); end;"))
            .startsWith(QStringLiteral("ORA-27477")));
    // EXECUTABLE is a kind the engine refuses, so no program outside the database can be started
    // through a job.
    EXPECT_TRUE(errorOf(*system,
                        QStringLiteral("begin dbms_scheduler.create_job('X', 'EXECUTABLE', '/bin/sh'); end;"))
                    .startsWith(QStringLiteral("ORA-27465")));
    // For a STORED_PROCEDURE the action must be the name of a procedure. Text with a second
    // statement after it is refused when the job is created, with the same error as an unknown
    // kind.
    EXPECT_TRUE(errorOf(*system, QStringLiteral("begin dbms_scheduler.create_job('X', 'STORED_PROCEDURE', "
                                                "'a; drop user zula'); end;"))
                    .startsWith(QStringLiteral("ORA-27465")));
    // A job's name follows the rules for identifiers, which may not begin with a digit.
    EXPECT_TRUE(errorOf(*system, QStringLiteral("begin dbms_scheduler.create_job('1X', 'PLSQL_BLOCK', "
                                                "'begin null; end;'); end;"))
                    .startsWith(QStringLiteral("ORA-27452")));
}

TEST(Jobs, AnInstanceOfAnEarlierEngineGetsTheJobQueueWhenOpened) {
    TestInstance db(TestInstance::standardScripts());
    // The instance is taken back by hand: the version is lowered to 13, and the queue's table, its
    // view, the package and the catalogue rows that describe them are removed. The lower version
    // tells the engine at the next opening that there is something to add.
    ASSERT_EQ(zu::test::rewriteInstanceFile(
                  db, "UPDATE zdb_meta SET value = '13' WHERE key = 'dictionary_version';"
                      "DELETE FROM zdb_columns WHERE object_id IN (SELECT object_id FROM zdb_objects WHERE "
                      "object_name IN ('DBA_JOBS', 'DBA_JOBS_RUNNING', 'DBMS_SCHEDULER'));"
                      "DELETE FROM zdb_objects WHERE object_name IN ('DBA_JOBS', 'DBA_JOBS_RUNNING', "
                      "'DBMS_SCHEDULER');"
                      "DELETE FROM zdb_synonyms WHERE table_name = 'DBMS_SCHEDULER';"
                      "DROP VIEW \"SYS.DBA_JOBS\"; DROP TABLE zdb_jobs;"),
              "");
    // The logon opens the instance and must have put everything back by the time it returns, as
    // the next statement already needs the queue.
    auto system = db.logOn(QStringLiteral("SYSTEM"));
    // Submitting writes to the jobs' table and reading the text back goes through DBA_JOBS, so
    // both must exist again.
    const qint64 job = submit(*system, QStringLiteral("null;"), QStringLiteral("sysdate + 1"));
    EXPECT_EQ(jobColumn(*system, job, "what"), QStringLiteral("null;"));
    // The package is called without its owner's name, so this passes only if its synonym has been
    // restored along with it.
    EXPECT_EQ(
        errorOf(*system, QStringLiteral("begin dbms_scheduler.create_job('J', 'PLSQL_BLOCK', 'begin null; "
                                        "end;'); end;")),
        QString());
}

} // namespace
