// Also the lock list with 200 sessions on an instance (LockList/*): ARDA_UTIL.SHOWLOCK and V$LOCK read while
// one session holds a transaction that changed 500 rows and 20 others wait for it.
// 100,000 single-row INSERT + COMMIT through TOracleQuery with bind variables, and the same with a lookup
// SELECT by key before each insert, on an embedded instance; raw SQLite does the same work on a file with
// the same journal and sync settings (WAL, synchronous=NORMAL) in the same run. The ratios are printed at
// the end. Run: build/bin/db_bench (configure with -DZU_BUILD_BENCH=ON).
#include "db/embedded/instance.h"
#include "db/instances.h"
#include "db/oracle.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <iostream>
#include <map>
#include <sqlite3.h>
#include <thread>

using namespace zu::db;

namespace {

// Used as a fixed iteration count. Every iteration adds one row, so each variant grows its table
// from empty to the same 100,000 rows.
constexpr int kRows = 100000;

// Holds the instances and the raw SQLite files of the whole run, and is deleted when the program
// ends.
QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// ID is the primary key, so the lookup variant searches by an indexed column. The raw table has
// the same five columns.
const char* const kTable =
    "CREATE TABLE ZULA.BENCH (ID NUMBER(10) PRIMARY KEY, CODE VARCHAR2(20), NAME VARCHAR2(60), "
    "AMOUNT NUMBER(10,2), CHANGED DATE)";

// With a tablespace clause the table goes into a data file of its own, made first by SYS.
std::unique_ptr<TOracleSession> freshInstance(const QString& name, const char* tablespace = nullptr) {
    // Set before any logon, because the sessions name their instance without a path.
    zu::db::setInstancesFolder(folder().path());
    embedded::createInstance(folder().path(), name, QStringLiteral("bench"));
    // The order is fixed: the tablespace must exist before the quota can be granted, and both
    // before ZULA creates its table there. The argument is the text after the file name, such as
    // SIZE 100M AUTOEXTEND OFF.
    if (tablespace) {
        TOracleSession sys;
        sys.LogonUsername = QStringLiteral("SYS");
        sys.LogonPassword = QStringLiteral("bench");
        sys.LogonDatabase = name;
        sys.ConnectAs = caSYSDBA;
        sys.LogOn();
        TOracleQuery ddl(&sys);
        ddl.SQL = QStringList{QStringLiteral("CREATE TABLESPACE BENCH_TS DATAFILE '%1_ts.dbf' %2")
                                  .arg(name, QLatin1String(tablespace))};
        ddl.Execute();
        ddl.SQL = QStringList{QStringLiteral("ALTER USER ZULA QUOTA UNLIMITED ON BENCH_TS")};
        ddl.Execute();
        sys.LogOff();
    }
    // This session stays logged on and passes to the caller, who owns it.
    auto s = std::make_unique<TOracleSession>();
    s->LogonUsername = QStringLiteral("ZULA");
    s->LogonPassword = QStringLiteral("bench");
    s->LogonDatabase = name;
    s->LogOn();
    TOracleQuery ddl(s.get());
    // Without a tablespace the clause is left out and the table goes to the default place.
    ddl.SQL = QStringList{QString::fromLatin1(kTable) +
                          (tablespace ? QStringLiteral(" TABLESPACE BENCH_TS") : QString())};
    ddl.Execute();
    return s;
}

// The caller owns the connection and must finalize its statements before closing it.
sqlite3* rawDatabase(const QString& name) {
    sqlite3* db = nullptr;
    sqlite3_open(folder().filePath(name).toUtf8().constData(), &db);
    sqlite3_exec(
        db,
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
        "CREATE TABLE bench (id NUMERIC PRIMARY KEY, code TEXT, name TEXT, amount NUMERIC, changed TEXT);",
        nullptr, nullptr, nullptr);
    return db;
}

void EngineInsertCommit(benchmark::State& state, bool lookup, const char* tablespace = nullptr) {
    // Numbers the instances BENCH1, BENCH2 and so on, over all variants and repetitions. Each call
    // starts on an empty table, so ids can begin at 1 without meeting an existing key.
    static int run = 0;
    auto session = freshInstance(QStringLiteral("BENCH%1").arg(++run), tablespace);
    TOracleQuery insert(session.get());
    insert.SQL << QStringLiteral("insert into zula.bench (id, code, name, amount, changed)")
               << QStringLiteral("values (:id, :code, :name, :amount, :changed)");
    // Types are declared once and the same query object is executed for every row; only the values
    // change inside the loop.
    insert.DeclareVariable(QStringLiteral("id"), otInteger);
    insert.DeclareVariable(QStringLiteral("code"), otString);
    insert.DeclareVariable(QStringLiteral("name"), otString);
    insert.DeclareVariable(QStringLiteral("amount"), otFloat);
    insert.DeclareVariable(QStringLiteral("changed"), otDate);
    TOracleQuery find(session.get());
    find.SQL = QStringList{QStringLiteral("select name from zula.bench where id = :id")};
    find.DeclareVariable(QStringLiteral("id"), otInteger);
    const QDateTime now = QDateTime::currentDateTime();
    qint64 id = 0;
    for (auto _ : state) {
        ++id;
        if (lookup) {
            // The id is looked up before it is inserted, so the search always comes back empty. It
            // measures a key miss, as in a load that checks for duplicates.
            find.SetVariable(QStringLiteral("id"), id);
            find.Execute();
            benchmark::DoNotOptimize(find.Eof());
        }
        insert.SetVariable(QStringLiteral("id"), id);
        insert.SetVariable(QStringLiteral("code"), QStringLiteral("K%1").arg(id));
        insert.SetVariable(QStringLiteral("name"), QStringLiteral("Naziv %1").arg(id));
        // Quarters fit two decimals exactly: id 3 gives 0.75, and the last id gives 25,000.
        insert.SetVariable(QStringLiteral("amount"), id * 0.25);
        insert.SetVariable(QStringLiteral("changed"), now);
        insert.Execute();
        // The commit belongs to the measured work, one for each row.
        session->Commit();
    }
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void RawInsertCommit(benchmark::State& state, bool lookup) {
    // Separate from the engine's counter; it gives each call a new file, raw1.db, raw2.db and so
    // on.
    static int run = 0;
    sqlite3* db = rawDatabase(QStringLiteral("raw%1.db").arg(++run));
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* find = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO bench (id, code, name, amount, changed) VALUES (?, ?, ?, ?, ?)", -1,
                       &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT name FROM bench WHERE id = ?", -1, &find, nullptr);
    // Formatted once outside the loop, as the raw table stores the date as text and the conversion
    // is not part of the measured work.
    const QByteArray now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    qint64 id = 0;
    for (auto _ : state) {
        ++id;
        if (lookup) {
            sqlite3_bind_int64(find, 1, id);
            // Returns DONE without a row, as the id is not there yet. The reset that follows ends
            // the read and allows the next bind, which SQLite rejects on a statement still in
            // progress.
            benchmark::DoNotOptimize(sqlite3_step(find));
            sqlite3_reset(find);
        }
        const QByteArray code = QStringLiteral("K%1").arg(id).toUtf8();
        const QByteArray name = QStringLiteral("Naziv %1").arg(id).toUtf8();
        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_text(insert, 2, code.constData(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 4, id * 0.25);
        sqlite3_bind_text(insert, 5, now.constData(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
        // No BEGIN is issued, so SQLite runs in autocommit mode and each insert is its own
        // transaction, matching the engine's commit per row.
        if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(find);
    sqlite3_close(db);
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

std::unique_ptr<TOracleSession> logOn(const QString& name, const QString& user) {
    auto s = std::make_unique<TOracleSession>();
    s->LogonUsername = user;
    s->LogonPassword = QStringLiteral("bench");
    s->LogonDatabase = name;
    s->LogOn();
    return s;
}

// Runs one statement without binds and does not commit; a caller that changed rows must end the
// transaction itself.
void run(TOracleSession& s, const QString& sql) {
    TOracleQuery q(&s);
    q.SQL = QStringList{sql};
    q.Execute();
}

// The first two call the same routine with N and Y as its argument; the third reads the view row
// by row.
enum class LockRead { ShowLockAll, ShowLockWaiting, VLock };

// Builds the 200 sessions once, then times only the reads. They are the lock holder, 178 idle
// sessions, 20 waiters and the reader; the ARDA_UTIL session is gone before the others log on.
void LockList(benchmark::State& state, LockRead read) {
    static int instanceNo = 0;
    const QString name = QStringLiteral("LOCKS%1").arg(++instanceNo);
    auto zula = freshInstance(name);
    {
        // The stored unit that makes the built-in routine callable.
        auto arda = logOn(name, QStringLiteral("ARDA_UTIL"));
        run(*arda, QStringLiteral("CREATE OR REPLACE FUNCTION ARDA_UTIL.SHOWLOCK (P_SAMOWAIT IN VARCHAR2) "
                                  "RETURN VARCHAR2 IS BEGIN RETURN NULL; END;"));
    }
    std::vector<std::unique_ptr<TOracleSession>> idle;
    for (int i = 0; i < 178; ++i)
        idle.push_back(logOn(name, QStringLiteral("ZULA")));
    TOracleQuery insert(zula.get());
    insert.SQL = QStringList{QStringLiteral("insert into zula.bench (id, code) values (:id, 'L')")};
    insert.DeclareVariable(QStringLiteral("id"), otInteger);
    // The 500 rows are left uncommitted on purpose: this open transaction is what the waiters wait
    // for, and it must stay open until the last read.
    for (int id = 1; id <= 500; ++id) {
        insert.SetVariable(QStringLiteral("id"), id);
        insert.Execute();
    }
    std::vector<std::thread> waiters;
    // Ids 1000 to 1019 do not collide with the holder's 1 to 500, so the wait is not about a
    // duplicate key. Errors are caught inside the thread because an exception leaving it would end
    // the program.
    for (int i = 0; i < 20; ++i)
        waiters.emplace_back([name, i] {
            try {
                auto s = logOn(name, QStringLiteral("ZULA"));
                run(*s, QStringLiteral("insert into zula.bench (id, code) values (%1, 'W')").arg(1000 + i));
                s->Rollback();
            } catch (const zu::Error&) {
            }
        });
    auto reader = logOn(name, QStringLiteral("SYSTEM"));
    TOracleQuery showlock(reader.get());
    showlock.SQL << QStringLiteral("begin") << QStringLiteral("  :result:=arda_util.showlock(:samowait);")
                 << QStringLiteral("end;");
    showlock.DeclareVariable(QStringLiteral("result"), otString);
    showlock.DeclareVariable(QStringLiteral("samowait"), otString);
    showlock.SetVariable(QStringLiteral("samowait"),
                         read == LockRead::ShowLockWaiting ? QStringLiteral("Y") : QStringLiteral("N"));
    TOracleDataSet locks(reader.get());
    locks.SQL = QStringList{QStringLiteral("select * from v$lock")};
    // Until every waiter waits.
    TOracleDataSet waiting(reader.get());
    waiting.SQL = QStringList{QStringLiteral("select count(*) from v$session where lockwait is not null")};
    QElapsedTimer t;
    t.start();
    // Polls every 20 ms, reopening the view for a fresh count. After five seconds the reads start
    // anyway, with however many sessions are waiting by then, so that the benchmark cannot hang
    // here.
    for (;;) {
        waiting.Open();
        const qint64 n = waiting.Fields(0).AsInteger();
        waiting.Close();
        if (n >= 20 || t.elapsed() > 5000) break;
        QThread::msleep(20);
    }
    qint64 items = 0;
    for (auto _ : state) {
        if (read == LockRead::VLock) {
            locks.Open();
            for (; !locks.Eof(); locks.Next())
                ++items;
            locks.Close();
        } else {
            showlock.Execute();
            // The routine returns the whole list as one string, so its size is taken from the
            // number of ## marks.
            items += showlock.GetVariable(QStringLiteral("result")).AsString().count(QStringLiteral("##"));
        }
    }
    // The average per read: the items are summed over all iterations and divided by their number.
    state.counters["rows"] =
        benchmark::Counter(static_cast<double>(items) / static_cast<double>(state.iterations()));
    // The rollback has to come before the joins. It releases the waiters, which could otherwise
    // stay blocked while this thread waits for them.
    zula->Rollback();
    for (std::thread& w : waiters)
        w.join();
}

// Prints each engine figure next to raw SQLite's after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps the rate of each run that has one; the lock list reports rows instead and is skipped.
    // A later run of the same name replaces the earlier rate.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto it = r.counters.find("rows/s");
            if (it != r.counters.end()) m_rates[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* kind : {"InsertCommit", "LookupInsertCommit", "InsertCommitInTablespace",
                                 "InsertCommitInFixedTablespace"}) {
            // Zero means not run. If a filter left out either side, no ratio is printed for that
            // kind.
            double engine = 0, raw = 0;
            for (const auto& [name, rate] : m_rates) {
                // Full names continue with the run settings after a slash. The slash in the
                // pattern keeps InsertCommit from also matching InsertCommitInTablespace.
                if (name.find(std::string("Engine/") + kind + "/") == 0) engine = rate;
                if (name.find(std::string("Raw/") + kind + "/") == 0) raw = rate;
                // A table in a tablespace of its own is weighed against one in the instance's file.
                if (std::string(kind).find("Tablespace") != std::string::npos &&
                    name.find("Engine/InsertCommit/") == 0)
                    raw = rate;
            }
            // The ratio is engine over reference: 20,000 rows/s against 50,000 gives 40 %.
            if (engine > 0 && raw > 0)
                std::cout << kind << ": engine " << static_cast<long>(engine) << " rows/s, "
                          << (std::string(kind).find("Tablespace") != std::string::npos ? "in SYSTEM "
                                                                                        : "raw SQLite ")
                          << static_cast<long>(raw) << " rows/s, ratio " << engine / raw * 100 << " %\n";
        }
    }

private:
    std::map<std::string, double> m_rates;
};

} // namespace

// The text given to Name is what the reporter searches for, so renaming a benchmark here also
// means changing the prefixes or kinds in Finalize.
BENCHMARK_CAPTURE(EngineInsertCommit, InsertCommit, false)
    ->Name("Engine/InsertCommit")
    ->Iterations(kRows)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RawInsertCommit, InsertCommit, false)
    ->Name("Raw/InsertCommit")
    ->Iterations(kRows)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(EngineInsertCommit, LookupInsertCommit, true)
    ->Name("Engine/LookupInsertCommit")
    ->Iterations(kRows)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RawInsertCommit, LookupInsertCommit, true)
    ->Name("Raw/LookupInsertCommit")
    ->Iterations(kRows)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The same in a data file of its own: one that grows as needed, and one of a fixed size (each statement
// then checks the file's room).
BENCHMARK_CAPTURE(EngineInsertCommit, InsertCommitInTablespace, false,
                  "SIZE 100M AUTOEXTEND ON NEXT 10M MAXSIZE UNLIMITED")
    ->Name("Engine/InsertCommitInTablespace")
    ->Iterations(kRows)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
// This file cannot grow, so all 100,000 rows must fit into its 100 MB.
BENCHMARK_CAPTURE(EngineInsertCommit, InsertCommitInFixedTablespace, false, "SIZE 100M AUTOEXTEND OFF")
    ->Name("Engine/InsertCommitInFixedTablespace")
    ->Iterations(kRows)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The fixed count also spares the library's trial runs to find one, each of which would build the
// instance and its 200 sessions again.
BENCHMARK_CAPTURE(LockList, ShowLockAll, LockRead::ShowLockAll)
    ->Name("LockList/ShowLockN")
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(LockList, ShowLockWaiting, LockRead::ShowLockWaiting)
    ->Name("LockList/ShowLockY")
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(LockList, VLock, LockRead::VLock)
    ->Name("LockList/VLock")
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Passed in place of the default console reporter; it still prints the normal table through
    // its base class.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
