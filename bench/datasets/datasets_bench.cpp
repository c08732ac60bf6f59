// The refresh of 20,000 code-list entries (20 lists; half the entries new, a quarter changed, a quarter
// equal; every written row committed on its own, new ones numbered by ZULA.getSequence) into an embedded
// instance, next to raw SQLite doing the same work per entry (shapelib read, lookup by list and trimmed
// key, a counter row for the number, insert or update, commit) in WAL mode with synchronous=NORMAL.
// Run: datasets_bench; compare the rows/s of BM_Refresh_CodeLists and BM_Refresh_RawSqlite.
#include "palvin/datasets/codelists.h"
#include "palvin/general/generaltest.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <shapefil.h>
#include <sqlite3.h>

using namespace zu;
using namespace zu::palvin;

namespace {

// With 20 lists and 20,000 entries, each list receives 1,000 entries, and after the preload each
// one holds 500.
constexpr int kLists = 20;
constexpr int kEntries = 20000;
// Entry numbers 0 to 9,999 are preloaded into the target and 10,000 to 19,999 are new to it. The
// expected counts of both benchmarks are derived from this split.
constexpr int kExisting = kEntries / 2;

// The modulo deals entries round-robin over the lists, so entry 27 belongs to L07. The same
// function also names the lists themselves, since numbers 0 to 19 map to L00 to L19.
QString list(int i) {
    return QStringLiteral("L%1").arg(i % kLists, 2, 10, QLatin1Char('0'));
}
// Zero-padded to five digits, which is enough for the highest entry: 42 gives K00042 and 19,999
// gives K19999. Keys are therefore unique over all lists, not just within one.
QString key(int i) {
    return QStringLiteral("K%1").arg(i, 5, 10, QLatin1Char('0'));
}
QString opis(int i) {
    return QStringLiteral("Vrednost %1").arg(i);
}
// The target holds the first half of the entries, every other one with another description.
QString targetOpis(int i) {
    // Even entries get a stale text, odd ones the text the source has. Of the 10,000 preloaded
    // rows 5,000 must be updated and 5,000 left alone, and both benchmarks check for exactly that.
    return i % 2 == 0 ? QStringLiteral("Staro %1").arg(i) : opis(i);
}

// The source tables on disk. They are only read by the benchmarks, so one copy serves all runs.
struct Files {
    QTemporaryDir dir;
    Files() {
        std::vector<QStringList> heads, entries;
        for (int l = 0; l < kLists; ++l)
            heads.push_back({"*", list(l), "1", QStringLiteral("Seznam %1").arg(l)});
        // The last column is the constant x, the same value both targets are preloaded with, so a
        // changed entry differs in its description alone.
        for (int i = 0; i < kEntries; ++i)
            entries.push_back({"*", list(i), key(i), opis(i), QStringLiteral("x")});
        test::writeDbf(QDir(dir.path()).filePath(QStringLiteral("KA000HED")),
                       {"POPRAVI=C1", "SIFRA000=C10", "DOL__000=C6", "DESC_000=C60", "PROD1000=C30",
                        "PROD2000=C30", "PROD3000=C30", "PROD4000=C30"},
                       heads);
        // The column order matters to the raw benchmark, which reads fields by position and skips
        // POPRAVI at position 0.
        test::writeDbf(QDir(dir.path()).filePath(QStringLiteral("KG000SS0")),
                       {"POPRAVI=C1", "SIFRA000=C10", "KLJUC000=C20", "OPIS_000=C80", "OPIS1000=C80"},
                       entries);
    }
    QString entries() const { return QDir(dir.path()).filePath(QStringLiteral("KG000SS0.DBF")); }
};
// Built on the first call and kept until the program ends, when the temporary folder is removed.
// Later callers get the same files.
Files& files() {
    static Files f;
    return f;
}

// A freshly built target instance with its lists and the first half of the entries already
// committed.
struct Target {
    test::TestInstance db{{QStringLiteral("resources/zula.sql"), QStringLiteral("resources/arda_util.sql"),
                           QStringLiteral("resources/zula_datasets.sql")}};
    // Declared after db because it is built on it: members are destroyed in reverse order, so the
    // context goes before the instance.
    std::unique_ptr<test::TestContext> env;
    Target() {
        env = std::make_unique<test::TestContext>(db);
        (*env)->flags.pAutomatika = true;
        (*env)->folders.currSaveDir = files().dir.path() + u'/';
        db::TOracleSession& s = env->session();
        db::TOracleQuery h(&s);
        h.SQL = {
            QStringLiteral("insert into zula.ka000hed (sifra000, dol__000, desc_000, type_000, stat_000) "
                           "values (:s, 1, :d, 'S', '1')")};
        h.DeclareVariable(QStringLiteral("s"), db::otString);
        h.DeclareVariable(QStringLiteral("d"), db::otString);
        for (int l = 0; l < kLists; ++l) {
            h.SetVariable(QStringLiteral("s"), list(l));
            h.SetVariable(QStringLiteral("d"), QStringLiteral("Seznam %1").arg(l));
            h.Execute();
        }
        db::TOracleQuery q(&s);
        q.SQL = {
            QStringLiteral("insert into zula.kg000ss0 (id___000, sifra000, kljuc000, opis_000, opis1000, "
                           "stat_000) values (:i, :s, :k, :o, 'x', '1')")};
        q.DeclareVariable(QStringLiteral("i"), db::otInteger);
        for (const char* v : {"s", "k", "o"})
            q.DeclareVariable(QString::fromLatin1(v), db::otString);
        // Ids are set directly to 1 to 10,000 instead of being drawn from the sequence.
        for (int i = 0; i < kExisting; ++i) {
            q.SetVariable(QStringLiteral("i"), i + 1);
            q.SetVariable(QStringLiteral("s"), list(i));
            q.SetVariable(QStringLiteral("k"), key(i));
            q.SetVariable(QStringLiteral("o"), targetOpis(i));
            q.Execute();
        }
        // The whole preload is one transaction, finished before the measured refresh starts.
        s.Commit();
    }
};

void BM_Refresh_CodeLists(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a new target. A refresh brings the rows in line with the source, so
        // a second one on the same target would find nothing to insert or update and fail the
        // count check.
        Target t;
        std::vector<FixedCounter> last;
        FixedRunHooks hooks;
        // Each progress call overwrites the snapshot, so after the refresh it holds the last
        // counters reported.
        hooks.onProgress = [&last](const std::vector<FixedCounter>& c) { last = c; };
        state.ResumeTiming();
        const TransferResult r = refreshCodeLists(**t.env, false, hooks);
        // The second counter must show 10,000 inserts and 5,000 updates. The result is tested
        // first, so a failed refresh never reaches at(1), which throws if fewer than two counters
        // were reported.
        if (!r.ok() || last.at(1).inserted != kEntries - kExisting || last.at(1).updated != kExisting / 2)
            state.SkipWithError("wrong counts");
    }
    // All 20,000 source entries count as rows, the unchanged ones too, so the figure is entries
    // processed and not rows written.
    state.counters["rows/s"] =
        benchmark::Counter(double(state.iterations()) * kEntries, benchmark::Counter::kIsRate);
}

// Accepts DONE and ROW besides OK, so it can wrap sqlite3_step. It must be called before another
// call on the connection replaces the error text.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void BM_Refresh_RawSqlite(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        sqlite3_open(QDir(dir.path()).filePath(QStringLiteral("raw.db")).toUtf8().constData(), &db);
        // The journal mode has to be set outside a transaction. The index can seek on sifra000
        // only, because the lookup wraps kljuc000 in rtrim; the key is then compared for the rows
        // of that list, 500 at the start and up to 1,000 at the end.
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE kg (id INTEGER PRIMARY KEY, sifra000 TEXT, kljuc000 TEXT, opis_000 TEXT, "
                     "opis1000 TEXT, stat_000 TEXT);"
                     "CREATE INDEX kg_kljuc ON kg (sifra000, kljuc000);"
                     "CREATE TABLE seq (name TEXT PRIMARY KEY, last INTEGER);"
                     "INSERT INTO seq VALUES ('KG000SS0', 0);",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *ins = nullptr, *sel = nullptr, *upd = nullptr, *seq = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO kg VALUES (?, ?, ?, ?, ?, '1')", -1, &ins, nullptr);
        // If several rows match, one with status 1 comes first and then the lowest id. Only the
        // first row is ever read.
        sqlite3_prepare_v2(db,
                           "SELECT id, opis_000, opis1000 FROM kg WHERE sifra000 = ? AND rtrim(kljuc000) = ? "
                           "ORDER BY CASE WHEN stat_000 = '1' THEN 0 ELSE 1 END, id",
                           -1, &sel, nullptr);
        sqlite3_prepare_v2(db, "UPDATE kg SET opis_000 = ?, opis1000 = ?, stat_000 = '1' WHERE id = ?", -1,
                           &upd, nullptr);
        // Takes the larger of the counter and the highest id in use, plus one. The counter starts
        // at 0 with 10,000 rows preloaded, so the first number is 10,001.
        sqlite3_prepare_v2(db,
                           "UPDATE seq SET last = max(last, (SELECT ifnull(max(id), 0) FROM kg)) + 1 "
                           "WHERE name = 'KG000SS0' RETURNING last",
                           -1, &seq, nullptr);
        // One transaction around the preload keeps the untimed setup short.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < kExisting; ++i) {
            const QByteArray s = list(i).toUtf8(), k = key(i).toUtf8(), o = targetOpis(i).toUtf8();
            sqlite3_bind_int(ins, 1, i + 1);
            sqlite3_bind_text(ins, 2, s.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 3, k.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 4, o.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 5, "x", -1, SQLITE_STATIC);
            check(sqlite3_step(ins), db);
            sqlite3_reset(ins);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.ResumeTiming();

        DBFHandle dbf = DBFOpen(files().entries().toUtf8().constData(), "rb");
        int inserted = 0, updated = 0;
        const int records = DBFGetRecordCount(dbf);
        for (int rec = 0; rec < records; ++rec) {
            std::string f[4];
            // Field n + 1 skips POPRAVI, giving list, key, description and second description.
            // Each value is copied into a string because shapelib reuses its buffer on the next
            // read.
            for (int n = 0; n < 4; ++n)
                f[n] = DBFReadStringAttribute(dbf, rec, n + 1);
            sqlite3_bind_text(sel, 1, f[0].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(sel, 2, f[1].c_str(), -1, SQLITE_STATIC);
            const bool exists = sqlite3_step(sel) == SQLITE_ROW;
            sqlite3_int64 id = 0;
            bool differs = false;
            if (exists) {
                // The columns must be read before the reset below, which ends the validity of the
                // text pointers.
                id = sqlite3_column_int64(sel, 0);
                differs = f[2] != reinterpret_cast<const char*>(sqlite3_column_text(sel, 1)) ||
                          f[3] != reinterpret_cast<const char*>(sqlite3_column_text(sel, 2));
            }
            sqlite3_reset(sel);
            // An unchanged entry costs a read and a lookup but no transaction; this applies to
            // 5,000 of the 20,000.
            if (exists && !differs) continue;
            if (!exists) {
                // The number is committed separately from the row that uses it. A new entry
                // therefore takes two commits and a changed one takes one, 25,000 in all.
                sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
                check(sqlite3_step(seq), db);
                id = sqlite3_column_int64(seq, 0);
                sqlite3_reset(seq);
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            }
            // The two statements order their parameters differently: the update takes both texts
            // and then the id, the insert takes the id first and the four fields in positions 2 to
            // 5.
            sqlite3_stmt* w = exists ? upd : ins;
            if (exists) {
                sqlite3_bind_text(w, 1, f[2].c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(w, 2, f[3].c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_int64(w, 3, id);
            } else {
                sqlite3_bind_int64(w, 1, id);
                for (int n = 0; n < 4; ++n)
                    sqlite3_bind_text(w, n + 2, f[n].c_str(), -1, SQLITE_STATIC);
            }
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            check(sqlite3_step(w), db);
            sqlite3_reset(w);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            ++(exists ? updated : inserted);
        }
        DBFClose(dbf);
        if (inserted != kEntries - kExisting || updated != kExisting / 2) state.SkipWithError("wrong counts");
        state.PauseTiming();
        // Statements are finalized before the close, since sqlite3_close refuses a connection that
        // still has any.
        for (sqlite3_stmt* s : {ins, sel, upd, seq})
            sqlite3_finalize(s);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(state.iterations()) * kEntries, benchmark::Counter::kIsRate);
}

// One iteration is a complete refresh, repeated three times. Real time is the base for rows/s, so
// waiting for the disk counts as well.
BENCHMARK(BM_Refresh_CodeLists)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_Refresh_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
