// The general refresh of a 100,000-record DBF file into an embedded instance (half the keys new, a
// quarter changed, a quarter equal; every written row committed on its own), next to raw SQLite doing
// the same work per record (shapelib read, lookup by key, insert or update, commit) in WAL mode with
// synchronous=NORMAL. Also the preparation of the 100,000 rows into a DBF file.
// Run: general_bench; compare the rows/s of BM_Refresh_General and BM_Refresh_RawSqlite.
#include "palvin/general/columncheck.h"
#include "palvin/general/generalprepare.h"
#include "palvin/general/generalrefresh.h"
#include "palvin/general/generaltest.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <shapefil.h>
#include <sqlite3.h>

using namespace zu;
using namespace zu::palvin;

namespace {

constexpr int kRows = 100000;
// Rows 0 to 49,999 are already in the target and the other 50,000 are new; the expected counts of
// both refreshes follow from this split.
constexpr int kExisting = kRows / 2;

// Names the same columns as kTable and as the DBF fields written by Files; a column changed in one
// must be changed in the others.
const QString kStructure =
    QStringLiteral("TABELA=ZULA.BART\nKLJUC=CODE_ART VARCHAR2\nSTRUKTURA\n"
                   "CODE_ART,,VARCHAR2,10,,,,\nNAZIV,U,VARCHAR2,40,,,,\nCENA,U,NUMBER,11,2,,,\n"
                   "ZALOGA,U,INTEGER,6,,,,\nDATUM,U,DATE,19,,,,\nOPOMBA,U,VARCHAR2,60,,,,\n");
const QString kTable =
    QStringLiteral("CREATE TABLE ZULA.BART (CODE_ART VARCHAR2(10) NOT NULL, NAZIV VARCHAR2(40), "
                   "CENA NUMBER(10,2), ZALOGA NUMBER(6), DATUM DATE, OPOMBA VARCHAR2(60), "
                   "CONSTRAINT PK_BART PRIMARY KEY (CODE_ART));\n");

// Padded with zeros to six digits, so 42 gives K000042 and every key has the same length.
QString code(int i) {
    return QStringLiteral("K%1").arg(i, 6, 10, QLatin1Char('0'));
}
// The source's row i; the target holds the first half, every other one with another name.
QStringList sourceRow(int i) {
    // Row 42 is "*", K000042, "Artikel 42", "42.25", "42", "15.03.2024" and its remark. The day
    // stays within 1 to 28, so every date is valid, and .25 is exact in binary, so prices can be
    // compared as doubles. The leading "*" is the POPRAVI field, without which the raw loop writes
    // nothing.
    return {"*",
            code(i),
            QStringLiteral("Artikel %1").arg(i),
            QString::number(i % 1000) + QStringLiteral(".25"),
            QString::number(i % 500),
            QStringLiteral("%1.03.2024").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
            QStringLiteral("opomba k artiklu %1").arg(i)};
}
// Only the name can differ from the source: even rows get another one and must be updated, odd
// rows are equal and must be left alone, 25,000 of each.
QString targetName(int i) {
    return i % 2 == 0 ? QStringLiteral("Staro ime %1").arg(i) : QStringLiteral("Artikel %1").arg(i);
}

struct Files {
    // Declared before dbf, whose initializer needs the directory's path.
    QTemporaryDir dir;
    QString dbf = QDir(dir.path()).filePath(QStringLiteral("BART"));
    Files() {
        std::vector<QStringList> records;
        records.reserve(kRows);
        // The items of each record stand in the order of the field list given to writeDbf, POPRAVI
        // first.
        for (int i = 0; i < kRows; ++i)
            records.push_back(sourceRow(i));
        test::writeDbf(
            dbf,
            {"POPRAVI=C1", "CODE_ART=C10", "NAZIV=C40", "CENA=C13", "ZALOGA=C7", "DATUM=C19", "OPOMBA=C60"},
            records);
    }
};
// The source is written at the first call and then only read, so all benchmarks share one file.
Files& files() {
    static Files f;
    return f;
}

void fillTarget(db::TOracleSession& s) {
    db::TOracleQuery q(&s);
    q.SQL = {QStringLiteral("insert into zula.bart values (:c, :n, :p, :z, to_date(:d,'DD.MM.YYYY'), :o)")};
    // The date is bound as text too, since the statement converts it with to_date.
    for (const char* v : {"c", "n", "d", "o"})
        q.DeclareVariable(QString::fromLatin1(v), db::otString);
    q.DeclareVariable(QStringLiteral("p"), db::otFloat);
    q.DeclareVariable(QStringLiteral("z"), db::otInteger);
    // Takes every value from sourceRow except the name, so that the name alone decides whether a
    // row counts as changed.
    for (int i = 0; i < kExisting; ++i) {
        const QStringList r = sourceRow(i);
        q.SetVariable(QStringLiteral("c"), r[1]);
        q.SetVariable(QStringLiteral("n"), targetName(i));
        q.SetVariable(QStringLiteral("p"), r[3].toDouble());
        q.SetVariable(QStringLiteral("z"), r[4].toLongLong());
        q.SetVariable(QStringLiteral("d"), r[5]);
        q.SetVariable(QStringLiteral("o"), r[6]);
        q.Execute();
    }
    // One commit for the whole fill, unlike the measured refresh.
    s.Commit();
}

// A fresh instance whose target table holds the first half of the rows, and the structure read for it.
struct Target {
    // The members depend on each other in this order: env is built on db, and being destroyed in
    // reverse, it goes before the instance it uses.
    test::TestInstance db{test::TestInstance::standardScripts()};
    std::unique_ptr<test::TestContext> env;
    Struktura structure;
    Target() {
        // The table must exist before the rows are inserted and before the structure is read with
        // a check against the dictionary.
        db.run(kTable);
        env = std::make_unique<test::TestContext>(db);
        (*env)->flags.pAutomatika = true;
        fillTarget(env->session());
        DictionaryColumnCheck check(env->session());
        // Fills structure; the lambda leaves table names as they are.
        readStructureFile(
            kStructure, check, [](const QString& t) { return t; }, QStringLiteral("ZULA"), structure);
    }
};

void BM_Refresh_General(benchmark::State& state) {
    // The prices in the source are written with a point, and this setting is shared by the whole
    // program, so it is set before any run.
    db::formatSettings().decimalSeparator = u'.';
    for (auto _ : state) {
        // A refresh changes its target, so each iteration needs a new one, made while the clock
        // stands.
        state.PauseTiming();
        Target t;
        state.ResumeTiming();
        const GeneralRefresh::Result r = GeneralRefresh(**t.env, t.structure).run(files().dbf, false);
        // 50,000 added and 25,000 changed are expected; anything else means that the time was
        // taken for different work.
        if (r.counters.dodanih != kRows - kExisting || r.counters.popravljenih != kExisting / 2)
            state.SkipWithError("wrong counts");
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}

// A step that ends an insert or update gives SQLITE_DONE and one that finds a row SQLITE_ROW, so
// both pass beside SQLITE_OK. The exception copies the message, which belongs to the connection.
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
        // In WAL mode with NORMAL a commit appends to the log without waiting for a sync, which
        // matters with a commit for each written row.
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE bart (code_art TEXT PRIMARY KEY, naziv TEXT, cena REAL, zaloga INTEGER, "
                     "datum TEXT, opomba TEXT);",
                     nullptr, nullptr, nullptr);
        // Prepared once and reset after each use, so the loop does not pay for parsing SQL. A
        // reset keeps the bindings, so each use binds every parameter again.
        sqlite3_stmt *ins = nullptr, *sel = nullptr, *upd = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO bart VALUES (?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
        sqlite3_prepare_v2(db, "SELECT naziv, cena, zaloga, datum, opomba FROM bart WHERE code_art = ?", -1,
                           &sel, nullptr);
        sqlite3_prepare_v2(
            db, "UPDATE bart SET naziv = ?, cena = ?, zaloga = ?, datum = ?, opomba = ? WHERE code_art = ?",
            -1, &upd, nullptr);
        // One transaction around the fill keeps this untimed part short.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < kExisting; ++i) {
            const QStringList r = sourceRow(i);
            const QByteArray c = r[1].toUtf8(), n = targetName(i).toUtf8(), d = r[5].toUtf8(),
                             o = r[6].toUtf8();
            sqlite3_bind_text(ins, 1, c.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 2, n.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(ins, 3, r[3].toDouble());
            sqlite3_bind_int(ins, 4, r[4].toInt());
            sqlite3_bind_text(ins, 5, d.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 6, o.constData(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(ins), db);
            sqlite3_reset(ins);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.ResumeTiming();

        DBFHandle dbf = DBFOpen(files().dbf.toUtf8().constData(), "rb");
        int inserted = 0, updated = 0;
        const int records = DBFGetRecordCount(dbf);
        for (int rec = 0; rec < records; ++rec) {
            const bool mayWrite = DBFReadStringAttribute(dbf, rec, 0)[0] == '*';
            // Copied, because the next attribute read reuses shapelib's buffer. Field 0 is the
            // mark, so f[0] is the key and f[1] to f[5] are name, price, stock, date and remark.
            std::string f[6];
            for (int k = 0; k < 6; ++k)
                f[k] = DBFReadStringAttribute(dbf, rec, k + 1);
            const double cena = std::atof(f[2].c_str());
            const int zaloga = std::atoi(f[3].c_str());
            // SQLITE_STATIC spares a copy; it is enough because f outlives every step that reads
            // it within this pass.
            sqlite3_bind_text(sel, 1, f[0].c_str(), -1, SQLITE_STATIC);
            const bool exists = sqlite3_step(sel) == SQLITE_ROW;
            bool differs = false;
            if (exists) {
                // Must come before the reset of sel, which ends the life of the column texts. The
                // fill and the inserts give every column a value, so none of these pointers is
                // null.
                differs = f[1] != reinterpret_cast<const char*>(sqlite3_column_text(sel, 0)) ||
                          cena != sqlite3_column_double(sel, 1) || zaloga != sqlite3_column_int(sel, 2) ||
                          f[4] != reinterpret_cast<const char*>(sqlite3_column_text(sel, 3)) ||
                          f[5] != reinterpret_cast<const char*>(sqlite3_column_text(sel, 4));
            }
            sqlite3_reset(sel);
            if (!mayWrite || (exists && !differs)) continue;
            sqlite3_stmt* w = exists ? upd : ins;
            // The key is parameter 1 of the insert and 6 of the update. The other five therefore
            // start at 2 or at 1: the price, first + 1, is 3 in the insert and 2 in the update.
            const int first = exists ? 1 : 2, key = exists ? 6 : 1;
            sqlite3_bind_text(w, key, f[0].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(w, first, f[1].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_double(w, first + 1, cena);
            sqlite3_bind_int(w, first + 2, zaloga);
            sqlite3_bind_text(w, first + 3, f[4].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(w, first + 4, f[5].c_str(), -1, SQLITE_STATIC);
            // A transaction for each written row, 75,000 in all; the 25,000 equal rows were
            // skipped above and cost only the read and the lookup.
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            check(sqlite3_step(w), db);
            sqlite3_reset(w);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            ++(exists ? updated : inserted);
        }
        DBFClose(dbf);
        if (inserted != kRows - kExisting || updated != kExisting / 2) state.SkipWithError("wrong counts");
        state.PauseTiming();
        // sqlite3_close refuses to close a connection that still has prepared statements, so they
        // go first.
        sqlite3_finalize(ins);
        sqlite3_finalize(sel);
        sqlite3_finalize(upd);
        sqlite3_close(db);
        // The benchmark loop expects a running timer when it takes control back.
        state.ResumeTiming();
    }
    // The rate counts all source rows, also those that were equal and not written.
    state.counters["rows/s"] =
        benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}

void BM_Prepare_General(benchmark::State& state) {
    db::formatSettings().decimalSeparator = u'.';
    // The whole source: the refresh fills it from the file.
    Target t;
    test::TestContext& env = *t.env;
    const Struktura& s = t.structure;
    // Adds the missing half, so the table holds all 100,000 rows that the preparation is checked
    // for. It runs before the loop and is not timed.
    GeneralRefresh(*env, s).run(files().dbf, false);
    const QString out = env.path(QStringLiteral("BART"));
    // QFile::copy does not overwrite, so this relies on there being no file of that name in the
    // new environment.
    QFile::copy(TXBase::StandardDBFName(files().dbf), TXBase::StandardDBFName(out));
    for (auto _ : state) {
        if (GeneralPreparation(*env, s).run(out, {}, false).rows != kRows) state.SkipWithError("wrong count");
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}

// Each repetition calls the function anew for a single pass. Real time is used because waiting for
// the disk would not show in CPU time, and the rows/s follow the same clock.
BENCHMARK(BM_Refresh_General)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_Refresh_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_Prepare_General)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The reason for a main of its own: the Qt application object must exist before the benchmarks
    // run and outlive them.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
