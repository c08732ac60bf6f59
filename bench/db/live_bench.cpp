// The session monitor's reads while the instance is busy: `select * from v$session` and V$SESSTAT for one
// session, each while a load of 20 sessions (zu::db::Workload, as `zdb load NAME --sessions 20` runs it)
// works on the same instance in this process. Part of db_bench (--benchmark_filter=LiveViews); the CPU
// column is the reading thread's own time, the real time also carries the load's share of the machine.
#include "db/embedded/instance.h"
#include "db/instances.h"
#include "db/oracle.h"
#include "db/workload.h"

#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>

using namespace zu::db;

namespace {

void LiveViewsUnderLoad(benchmark::State& state, const char* sql) {
    static QTemporaryDir dir;
    static int run = 0;
    const QString name = QStringLiteral("LIVE%1").arg(++run);
    zu::db::setInstancesFolder(dir.path());
    embedded::createInstance(dir.path(), name, QStringLiteral("bench"));
    Workload::Options options;
    options.database = name;
    options.user = QStringLiteral("ZULA");
    options.password = QStringLiteral("bench");
    options.sessions = 20;
    options.duration = std::chrono::milliseconds(30000);
    Workload load(options);
    load.prepare();
    std::atomic<bool> running{true};
    std::thread loader([&] {
        load.run();
        running = false;
    });
    std::this_thread::sleep_for(std::chrono::seconds(2)); // every load session logged on and working
    TOracleSession session;
    session.LogonUsername = QStringLiteral("SYSTEM");
    session.LogonPassword = QStringLiteral("bench");
    session.LogonDatabase = name;
    session.LogOn();
    TOracleDataSet ds(&session);
    ds.SQL = QStringList{QString::fromLatin1(sql)};
    qint64 rows = 0;
    for (auto _ : state) {
        ds.Open();
        rows = 0;
        for (; !ds.Eof(); ds.Next())
            ++rows;
        ds.Close();
    }
    state.counters["rows"] = static_cast<double>(rows);
    if (!running) state.SkipWithError("the load ended before the reads did");
    session.LogOff();
    loader.join();
}

} // namespace

BENCHMARK_CAPTURE(LiveViewsUnderLoad, Session, "select * from v$session")
    ->Name("LiveViews/VSessionUnderLoad20")
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The statistics of one session of the load, as the session monitor's statistics page reads them.
BENCHMARK_CAPTURE(LiveViewsUnderLoad, Sesstat,
                  "select n.name, s.value from v$sesstat s, v$statname n where s.statistic# = n.statistic# "
                  "and s.sid = (select min(sid) from v$session where username = 'ZULA')")
    ->Name("LiveViews/VSesstatOneUnderLoad20")
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
