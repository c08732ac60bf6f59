// The load generator on a real instance: sessions in threads doing committed work, one holding the writer
// lock so that the others wait, everyone logged off at the end.
#include "db/dbtest.h"
#include "db/workload.h"

namespace {

using zu::db::Workload;

TEST(Workload, CommitsWorkMakesWritersWaitAndLogsEveryoneOff) {
    zu::test::TestInstance db({QStringLiteral("resources/zula.sql")});
    Workload::Options o;
    o.database = db.name();
    o.user = QStringLiteral("ZULA");
    o.password = db.password();
    o.sessions = 3;
    o.duration = std::chrono::milliseconds(2000);
    o.hold = std::chrono::milliseconds(600);
    o.pause = std::chrono::milliseconds(300);
    Workload load(o);
    load.prepare();
    int progressCalls = 0;
    // The load's job is running while the load goes on.
    auto watcher = db.logOn(QStringLiteral("SYSTEM"));
    QStringList running;
    const Workload::Figures f = load.run([&](const Workload::Figures&) {
        ++progressCalls;
        running << zu::test::queryRows(*watcher,
                                       QStringLiteral("select j.what from dba_jobs_running r, dba_jobs "
                                                      "j where j.job = r.job"));
    });
    EXPECT_TRUE(running.contains(QStringLiteral("dbms_lock.sleep(2);"))) << running.join(u',').toStdString();
    EXPECT_EQ(zu::test::queryRows(*watcher, QStringLiteral("select count(*) from dba_jobs")),
              QStringList{QStringLiteral("0")});
    watcher.reset();

    EXPECT_EQ(f.errors, 0) << f.firstError.toStdString();
    EXPECT_GT(f.transactions, 0);
    EXPECT_GT(f.queries, 0);
    EXPECT_GE(f.waits, 1);
    EXPECT_GE(progressCalls, 1);
    EXPECT_GE(f.elapsedSeconds, 2.0);
    EXPECT_LT(f.elapsedSeconds, 4.0);

    auto sys = db.logOn(QStringLiteral("SYS"));
    // Every insert was committed; each update changed a row that is there.
    EXPECT_EQ(zu::test::queryRows(*sys, QStringLiteral("select count(*), nvl(sum(N), 0) from ZULA.ZDB_LOAD")),
              QStringList{QStringLiteral("%1|%2").arg(f.inserts).arg(f.updates)});
    EXPECT_GT(f.inserts, 0);
    EXPECT_EQ(
        zu::test::queryRows(*sys, QStringLiteral("select count(*) from V$SESSION where USERNAME = 'ZULA'")),
        QStringList{QStringLiteral("0")});

    // A second load goes on the same table with new keys.
    o.sessions = 1;
    o.duration = std::chrono::milliseconds(300);
    Workload again(o);
    again.prepare();
    const Workload::Figures g = again.run();
    EXPECT_EQ(g.errors, 0) << g.firstError.toStdString();
    EXPECT_EQ(g.waits, 0);
    EXPECT_EQ(
        zu::test::queryRows(*sys, QStringLiteral("select count(*), count(distinct ID) from ZULA.ZDB_LOAD")),
        QStringList{QStringLiteral("%1|%1").arg(f.inserts + g.inserts)});
}

// The lock list of the long transaction names a row that the others can read while it is locked (a
// monitor shows it), not a new row only its own session sees.
TEST(Workload, TheLongTransactionHoldsARowTheOthersCanRead) {
    zu::test::TestInstance db(
        {QStringLiteral("resources/zula.sql"), QStringLiteral("resources/arda_util.sql")});
    Workload::Options o;
    o.database = db.name();
    o.user = QStringLiteral("ZULA");
    o.password = db.password();
    o.sessions = 2;
    // Held 1.3 s of every 1.5 s: the progress calls, a second apart, see the lock.
    o.duration = std::chrono::milliseconds(2500);
    o.hold = std::chrono::milliseconds(1300);
    o.pause = std::chrono::milliseconds(200);
    Workload load(o);
    load.prepare();
    auto watcher = db.logOn(QStringLiteral("SYSTEM"));
    zu::db::TOracleQuery lock(watcher.get());
    lock.SQL = QStringList{QStringLiteral("begin :r := arda_util.showlock('N'); end;")};
    lock.DeclareVariable(QStringLiteral("r"), zu::db::otString);
    int heldRows = 0, readable = 0;
    const Workload::Figures f = load.run([&](const Workload::Figures&) {
        lock.Execute();
        // Records end with "##", fields with "#*": USER, TABLE, SID, seconds, ROWID, OWNER ...
        for (const QString& record :
             lock.GetVariable(QStringLiteral("r")).AsString().split(QStringLiteral("##"))) {
            const QStringList fields = record.split(QStringLiteral("#*"));
            if (fields.size() < 5 || fields[4].trimmed().isEmpty()) continue;
            ++heldRows;
            zu::db::TOracleDataSet row(watcher.get());
            row.SQL = QStringList{QStringLiteral("select count(*) from ZULA.ZDB_LOAD where ROWID = :rid")};
            row.DeclareVariable(QStringLiteral("rid"), zu::db::otString);
            row.SetVariable(QStringLiteral("rid"), fields[4].trimmed());
            row.Open();
            readable += row.Fields(0).AsInteger() == 1;
        }
    });
    EXPECT_EQ(f.errors, 0) << f.firstError.toStdString();
    EXPECT_GE(heldRows, 1);
    EXPECT_EQ(readable, heldRows);
}

TEST(Workload, AWrongPasswordFailsAtTheStart) {
    zu::test::TestInstance db({QStringLiteral("resources/zula.sql")});
    Workload::Options o;
    o.database = db.name();
    o.user = QStringLiteral("ZULA");
    o.password = QStringLiteral("wrong");
    Workload load(o);
    EXPECT_THROW(load.prepare(), zu::db::EOracleError);
}

} // namespace
