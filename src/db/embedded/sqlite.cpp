/*
 * Turns SQLite's C calls into a movable statement object and free functions whose failures become
 * zu::Error. A Stmt is prepared by its constructor, bound by 1-based parameter number, stepped,
 * and read by 0-based column; reset() makes it ready for another run with its old bindings gone.
 * execSql skips that path for SQL that needs no parameters and returns no rows.
 */
#include "db/embedded/sqlite.h"

#include "ground/error.h"

namespace zu::db::embedded {

QString sqliteError(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

Stmt::Stmt(sqlite3* db, const char* sql) : m_db(db) {
    // On failure SQLite leaves m_stmt null, so nothing is left over although a throwing
    // constructor runs no destructor.
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) throw zu::Error(sqliteError(db));
}

Stmt::Stmt(sqlite3* db, const QString& sql) : m_db(db) {
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &m_stmt, nullptr) !=
        SQLITE_OK)
        throw zu::Error(sqliteError(db));
}

Stmt::~Stmt() {
    if (m_stmt) sqlite3_finalize(m_stmt);
}

Stmt::Stmt(Stmt&& other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt) {
    other.m_stmt = nullptr;
}

Stmt& Stmt::operator=(Stmt&& other) noexcept {
    if (this != &other) {
        if (m_stmt) sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        other.m_stmt = nullptr;
    }
    return *this;
}

bool Stmt::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    const QString msg = sqliteError(m_db);
    sqlite3_reset(m_stmt);
    throw zu::Error(msg);
}

void Stmt::exec() {
    while (step()) {
    }
}

void Stmt::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

Stmt& Stmt::bind(int i, const QString& v) {
    const QByteArray utf8 = v.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 ends with this
    // call.
    sqlite3_bind_text(m_stmt, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

Stmt& Stmt::bind(int i, qint64 v) {
    sqlite3_bind_int64(m_stmt, i, v);
    return *this;
}

Stmt& Stmt::bindNull(int i) {
    sqlite3_bind_null(m_stmt, i);
    return *this;
}

QString Stmt::text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    if (!p) return {};
    // The byte count is asked for after the text, since that call may convert the value and change
    // its length.
    return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, col));
}

void execSql(sqlite3* db, const QString& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : sqliteError(db);
        sqlite3_free(err);
        throw zu::Error(QStringLiteral("%1 (in: %2)").arg(msg, sql.simplified().left(200)));
    }
}

} // namespace zu::db::embedded
