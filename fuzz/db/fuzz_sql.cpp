// The embedded instance's front end under libFuzzer: the first byte picks what the rest is.
//   0: an Oracle statement, translated against the demo schemas; the SQLite text it gives must prepare.
//   1: the same, and a query is also run (its first hundred rows read).
//   2: TO_DATE input and mask (separated by a zero byte);  3: TO_CHAR mask for a few numbers.
// Any error must be an ORA- error; anything else (a crash, a sanitizer report, SQLite refusing the
// translation) is a finding. Run, e.g.:
//   fuzz_sql -dict=fuzz/db/sql.dict -max_total_time=600 fuzz/db/corpus
#include "db/core/error.h"
#include "db/core/script.h"
#include "db/embedded/formats.h"
#include "db/embedded/instance.h"
#include "db/embedded/session.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

using namespace zu::db;
using namespace zu::db::embedded;

namespace {

std::shared_ptr<EmbeddedSession> g_session;

void runScriptFile(EmbeddedSession& s, const QString& relative) {
    QFile f(QStringLiteral(ZU_SOURCE_DIR "/") + relative);
    if (!f.open(QIODevice::ReadOnly)) abort();
    for (const QString& statement : zu::db::splitScript(QString::fromUtf8(f.readAll()))) {
        auto t = s.translate(statement, {});
        if (t->kind == Translation::Kind::Ddl) {
            s.executeDdl(*t->statement);
            continue;
        }
        s.beginWrite();
        if (sqlite3_exec(s.db(), t->sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            abort();
    }
    s.commit();
}

void prepareOrDie(EmbeddedSession& s, const QString& sql, const QString& statement) {
    if (sql.isEmpty()) return;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(s.db(), utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr) !=
        SQLITE_OK) {
        fprintf(stderr, "translation does not prepare: %s\nstatement: %s\nsqlite: %s\n", utf8.constData(),
                statement.toUtf8().constData(), sqlite3_errmsg(s.db()));
        abort();
    }
    sqlite3_finalize(stmt);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static QTemporaryDir dir;
    zu::db::embedded::setInstancesFolder(dir.path());
    createInstance(dir.path(), QStringLiteral("FUZZ"), QStringLiteral("fuzz"));
    auto instance = Instance::open(instanceFile(dir.path(), QStringLiteral("FUZZ")), QStringLiteral("FUZZ"));
    auto sys = std::make_shared<EmbeddedSession>(instance, QStringLiteral("SYS"));
    for (const char* script : {"resources/zula.sql", "resources/arda_util.sql", "resources/demo.sql"})
        runScriptFile(*sys, QString::fromLatin1(script));
    sys->logOff(true);
    g_session = std::make_shared<EmbeddedSession>(instance, QStringLiteral("ZULA"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int mode = data[0] % 4;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    try {
        if (mode == 2) {
            const qsizetype zero = text.indexOf(QChar(0));
            (void)parseDate(text.left(zero < 0 ? text.size() : zero),
                            zero < 0 ? QStringLiteral("DD.MM.YYYY") : text.mid(zero + 1));
            return 0;
        }
        if (mode == 3) {
            for (double v : {0.0, -1.5, 12345.678, 1e20, 0.000123})
                (void)formatNumber(v, text);
            return 0;
        }
        EmbeddedSession& s = *g_session;
        const auto t = s.translate(text, {});
        prepareOrDie(s, t->sql, text);
        for (const Translation::Step& step : t->steps)
            prepareOrDie(s, step.sql, text);
        if (mode == 1 && t->kind == Translation::Kind::Query && t->params.isEmpty()) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(s.db(), t->sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
                for (int i = 0; i < 100 && sqlite3_step(stmt) == SQLITE_ROW; ++i) {
                }
                sqlite3_finalize(stmt);
            }
        }
    } catch (const EOracleError&) {
        // Refused with Oracle's error: what bad input should get.
    }
    return 0;
}
