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
