// The Oracle client driver's own cost: 100,000 single-row inserts with binds, and a 100,000-row fetch with
// fetch size 100, once through the embedded driver and once through the client driver over the stand-in
// client library (which runs the same engine underneath). The ratios are printed at the end.
// Run: build/bin/oci_bench [--benchmark_repetitions=5] (configure with -DZU_BUILD_BENCH=ON; the stand-in is
// built with the tests).
#include "db/embedded/instance.h"
#include "db/instances.h"
#include "db/oracle.h"
#include "ground/inifile.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <iostream>
#include <map>

using namespace zu::db;

namespace {

// Both the number of insert iterations and the number of rows in the table that is fetched.
constexpr int kRows = 100000;

// Shared by the instances, the INI file and tnsnames.ora, and removed at the end of the program.
QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// An instance NAME with a table of kRows rows (filled without the drivers), served embedded as NAME and
// through the client as NAME_SRV.
void prepare(const QString& name) {
    // These settings hold for the whole process and are made only on the first call, before any
    // session logs on.
    static bool once = false;
    if (!once) {
        once = true;
        setInstancesFolder(folder().path());
        // The environment names the same folder as the call above, so the embedded and the client
        // route refer to the same instances.
        qputenv("ZURODUD_INSTANCES", folder().path().toLocal8Bit());
        qputenv("ZURODUD_INI", folder().filePath(QStringLiteral("ZURODUD.INI")).toLocal8Bit());
        qputenv("TNS_ADMIN", folder().path().toLocal8Bit());
        zu::IniFile(folder().filePath(QStringLiteral("ZURODUD.INI")))
            .writeString(QStringLiteral("ORACLE"), QStringLiteral("CLIENT"), QStringLiteral(ZU_STANDIN_DIR));
    }
    embedded::createInstance(folder().path(), name, QStringLiteral("bench"));
    // Opened for appending, so aliases of earlier instances stay valid. The first insert run adds
    // INS1_SRV with service name INS1. The file is closed on return, before the caller logs on.
    QFile tns(folder().filePath(QStringLiteral("tnsnames.ora")));
    tns.open(QIODevice::Append);
    tns.write(
        QStringLiteral("%1_SRV = (DESCRIPTION = (CONNECT_DATA = (SERVICE_NAME = %1)))\n").arg(name).toUtf8());
}

// The service name selects the route: a plain instance name is embedded, one ending in _SRV goes
// through the client.
std::unique_ptr<TOracleSession> logOn(const QString& service) {
    auto s = std::make_unique<TOracleSession>();
    s->LogonUsername = QStringLiteral("ZULA");
    s->LogonPassword = QStringLiteral("bench");
    s->LogonDatabase = service;
    s->LogOn();
    return s;
}

void run(TOracleSession& s, const QString& sql) {
    TOracleQuery q(&s);
    q.SQL = QStringList{sql};
    q.Execute();
}

// Both variants run this same code and differ only in the name they log on with, so the difference
// in cost comes from the driver.
void Insert(benchmark::State& state, bool client) {
    static int n = 0;
    const QString name = QStringLiteral("INS%1").arg(++n);
    prepare(name);
    auto session = logOn(client ? name + QStringLiteral("_SRV") : name);
    run(*session, QStringLiteral("create table zula.bench (id number(10) primary key, code varchar2(20), "
                                 "amount number(10,2), changed date)"));
    TOracleQuery insert(session.get());
    insert.SQL = QStringList{QStringLiteral("insert into zula.bench values (:id, :code, :amount, :changed)")};
    insert.DeclareVariable(QStringLiteral("id"), otInteger);
    insert.DeclareVariable(QStringLiteral("code"), otString);
    insert.DeclareVariable(QStringLiteral("amount"), otFloat);
    insert.DeclareVariable(QStringLiteral("changed"), otDate);
    const QDateTime now = QDateTime::currentDateTime();
    qint64 id = 0;
    // Nothing is committed inside the loop. The time is that of binding and executing, without a
    // commit for each row to hide the difference between the drivers.
    for (auto _ : state) {
        ++id;
        insert.SetVariable(QStringLiteral("id"), id);
        insert.SetVariable(QStringLiteral("code"), QStringLiteral("K%1").arg(id));
        insert.SetVariable(QStringLiteral("amount"), id * 0.25);
        insert.SetVariable(QStringLiteral("changed"), now);
        insert.Execute();
    }
    // Runs after the timed loop has ended, so this one commit is not measured.
    session->Commit();
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Fetch(benchmark::State& state, bool client) {
    static int n = 0;
    const QString name = QStringLiteral("FET%1").arg(++n);
    prepare(name);
    {
        // The table is always filled over the embedded route, also for the client variant, and
        // this session is closed before the measured one opens.
        auto fill = logOn(name);
        run(*fill, QStringLiteral(
                       "create table zula.bench (id number(10), code varchar2(20), amount number(10,2))"));
        run(*fill, QStringLiteral("insert into zula.bench values (1, 'K1', 0.25)"));
        // Each statement copies the rows present so far with shifted ids, doubling the table: 1,
        // 2, 4 and so on. The 17th starts from 65,536 rows, and its condition limits the copy to
        // ids up to 34,464, which ends at exactly 100,000.
        for (int rows = 1; rows < kRows; rows *= 2)
            run(*fill, QStringLiteral("insert into zula.bench select id + %1, code, amount from zula.bench "
                                      "where id + %1 <= %2")
                           .arg(rows)
                           .arg(kRows));
        // Needed because the rows are read by another session.
        fill->Commit();
    }
    auto session = logOn(client ? name + QStringLiteral("_SRV") : name);
    qint64 rows = 0;
    for (auto _ : state) {
        // A new dataset in each iteration, so opening the statement is part of every measured
        // fetch.
        TOracleDataSet ds(session.get());
        ds.SQL = QStringList{QStringLiteral("select id, code, amount from zula.bench")};
        // Makes Open bring in all rows, so RecordCount below is the full 100,000. At 100 rows a
        // fetch, that is 1,000 batches.
        ds.QueryAllRecords = true;
        ds.FetchSize = 100;
        ds.Open();
        rows += ds.RecordCount();
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

// Prints the client driver's cost next to the embedded driver's after the runs: CPU time per statement
// (or per fetched row), the best of the repetitions, since on a shared machine the real time mostly
// measures the neighbours; the real-time ratio follows for comparison.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Leaves out the mean and median lines that repetitions add, which are not
            // measurements of their own, and runs without iterations, which would spoil the
            // division.
            if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            auto it = r.counters.find("rows/s");
            if (it == r.counters.end() || it->second.value <= 0) continue;
            // The counter is already a rate per second of real time, so multiplying by that time
            // gives back the row count: 50,000 rows/s over 2 s is 100,000 rows.
            const double rows = it->second.value * r.real_accumulated_time;
            // The function name is the bare registered one, such as Client/Insert, without the run
            // settings. All repetitions therefore share an entry, and Finalize can look it up
            // exactly.
            Best& b = m_best[r.run_name.function_name];
            // CPU and real time are minimised separately, so the two best values may come from
            // different repetitions.
            b.cpu = std::min(b.cpu, r.cpu_accumulated_time / rows);
            b.real = std::min(b.real, r.real_accumulated_time / rows);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* kind : {"Insert", "Fetch"}) {
            const auto e = m_best.find(std::string("Embedded/") + kind);
            const auto c = m_best.find(std::string("Client/") + kind);
            // A comparison needs both sides; with only one of them run, the kind is passed over.
            if (e == m_best.end() || c == m_best.end()) continue;
            const char* unit = std::string(kind) == "Insert" ? " per statement" : " per row";
            // Times are kept in seconds and printed in microseconds. With 2 us embedded and 3 us
            // through the client, the client layer adds 50 %.
            std::cout << kind << ": CPU" << unit << " embedded driver " << e->second.cpu * 1e6
                      << " us, client driver over the stand-in " << c->second.cpu * 1e6
                      << " us: the client layer adds " << (c->second.cpu / e->second.cpu - 1) * 100
                      << " % (real time: " << (c->second.real / e->second.real - 1) * 100 << " %)\n";
        }
    }

private:
    struct Best {
        // Larger than any real measurement, so the first run always replaces it.
        double cpu = 1e300;
        double real = 1e300;
    };
    std::map<std::string, Best> m_best;
};

} // namespace

// The names must stay Embedded/ or Client/ followed by the kind, as the reporter builds its lookup
// keys that way.
BENCHMARK_CAPTURE(Insert, Embedded, false)->Name("Embedded/Insert")->Iterations(kRows)->UseRealTime();
BENCHMARK_CAPTURE(Insert, Client, true)->Name("Client/Insert")->Iterations(kRows)->UseRealTime();
// Three iterations suffice here, since each one fetches the whole table, against one row for each
// insert iteration.
BENCHMARK_CAPTURE(Fetch, Embedded, false)->Name("Embedded/Fetch")->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(Fetch, Client, true)->Name("Client/Fetch")->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
