// Reading the shared SQL area as the monitor's SQL area page does: `select * from v$sqlarea` over 5,000
// statements of the instance, and `select count(*)` for the cost of making the view's rows alone. Part of
// db_bench (build/bin/db_bench --benchmark_filter=SqlArea).
#include "db/embedded/instance.h"
#include "db/instances.h"
#include "db/oracle.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zu::db;

namespace {

constexpr int kStatements = 5000;

void SqlAreaSelectAll(benchmark::State& state, const char* sql) {
    static QTemporaryDir dir;
    static int run = 0;
    const QString name = QStringLiteral("SQLAREA%1").arg(++run);
    zu::db::setInstancesFolder(dir.path());
    embedded::createInstance(dir.path(), name, QStringLiteral("bench"));
    TOracleSession session;
    session.LogonUsername = QStringLiteral("SYSTEM"); // may read the dynamic views
    session.LogonPassword = QStringLiteral("bench");
    session.LogonDatabase = name;
    session.LogOn();
    for (int i = 0; i < kStatements; ++i) {
        TOracleQuery q(&session);
        q.SQL = QStringList{
            QStringLiteral("select %1 as n, 'statement number %1 of the area' as t from dual").arg(i)};
        q.Execute();
    }
    TOracleDataSet all(&session);
    all.SQL = QStringList{QString::fromLatin1(sql)};
    qint64 rows = 0;
    for (auto _ : state) {
        all.Open();
        rows = 0;
        for (; !all.Eof(); all.Next())
            ++rows;
        all.Close();
    }
    state.counters["rows"] = static_cast<double>(rows);
    session.LogOff();
}

} // namespace

// The rows made for the view alone, then every row read through the access layer.
BENCHMARK_CAPTURE(SqlAreaSelectAll, Count, "select count(*) from v$sqlarea")
    ->Name("SqlArea/Count5000")
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(SqlAreaSelectAll, All, "select * from v$sqlarea")
    ->Name("SqlArea/SelectAll5000")
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
