#include "db/embedded/session.h"

#include "db/embedded/cursor.h"
#include "db/embedded/sqlite.h"
#include "db/error.h"

#include <sqlite3.h>

namespace zu::db::embedded {

EmbeddedSession::EmbeddedSession(std::shared_ptr<Instance> instance, const QString& user)
    : m_instance(std::move(instance)), m_user(user) {
    m_db = openConnection(m_instance->path());
    registerFunctions(m_db, this);
    if (sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &m_dataVersionStmt, nullptr) != SQLITE_OK) {
        const QString msg = sqliteError(m_db);
        sqlite3_close(m_db);
        throw zu::Error(msg);
    }
}

EmbeddedSession::~EmbeddedSession() {
    if (m_db) logOff(false);
}

void EmbeddedSession::checkOpen() const {
    if (!m_db) throw EOracleError::ora(3114, QStringLiteral("not connected to ORACLE"));
}

std::shared_ptr<const Catalog> EmbeddedSession::catalog() {
    checkOpen();
    sqlite3_reset(m_dataVersionStmt);
    qint64 dv = -1;
    if (sqlite3_step(m_dataVersionStmt) == SQLITE_ROW) dv = sqlite3_column_int64(m_dataVersionStmt, 0);
    sqlite3_reset(m_dataVersionStmt);
    if (!m_catalog || dv != m_dataVersion) {
        m_dataVersion = dv;
        qint64 version = 0;
        {
            Stmt s(m_db, "SELECT value FROM zdb_meta WHERE key = 'catalog_version'");
            if (s.step()) version = s.int64(0);
        }
        m_catalog = m_instance->refresh(m_db, version);
    }
    return m_catalog;
}

std::shared_ptr<const Translation> EmbeddedSession::translate(const QString& text,
                                                              const QHash<QString, DataType>& bindTypes) {
    std::shared_ptr<const Catalog> cat = catalog();
    QStringList sig;
    for (auto it = bindTypes.begin(); it != bindTypes.end(); ++it)
        sig << it.key() + u'=' + QString::number(static_cast<int>(it.value()));
    sig.sort();
    const QString key = text + u'\x1f' + m_user + u'\x1f' + sig.join(u';');
    if (auto cached = m_instance->cachedTranslation(key)) return cached;
    TranslateContext ctx;
    ctx.catalog = cat.get();
    ctx.user = m_user;
    ctx.bindTypes = bindTypes;
    std::shared_ptr<Translation> t = embedded::translate(text, ctx);
    t->catalog = cat;
    m_instance->cacheTranslation(key, t, cat->version());
    return t;
}

bool EmbeddedSession::inTransaction() const {
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

void EmbeddedSession::beginWrite() {
    checkOpen();
    if (inTransaction()) return;
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) raise();
}

void EmbeddedSession::commit() {
    checkOpen();
    drainCursors();
    if (inTransaction() && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) raise();
}

void EmbeddedSession::rollback() {
    checkOpen();
    drainCursors();
    if (inTransaction() && sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) raise();
}

void EmbeddedSession::executeDdl(const ast::Statement& statement) {
    // DDL commits the open transaction first, and its own work at the end, as Oracle does.
    commit();
    beginWrite();
    try {
        runDdl(statement);
        execSql(m_db, QStringLiteral("UPDATE zdb_meta SET value = value + 1 WHERE key = 'catalog_version'"));
        execSql(m_db, QStringLiteral("COMMIT"));
    } catch (const zu::Error& e) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (dynamic_cast<const EOracleError*>(&e)) throw;
        throw EOracleError::ora(
            600, QStringLiteral("internal error code, arguments: [ddl], [%1]").arg(e.message()));
    }
    m_catalog.reset();
    catalog();
}

void EmbeddedSession::logOff(bool commitWork) {
    if (!m_db) return;
    std::vector<EmbeddedCursor*> cursors(m_cursors.begin(), m_cursors.end());
    for (EmbeddedCursor* c : cursors)
        c->drain();
    // A commit that fails leaves the session open with its work, so nothing is lost without a word.
    if (commitWork && inTransaction() && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        raise();
    for (EmbeddedCursor* c : cursors)
        c->detach();
    m_cursors.clear();
    if (inTransaction()) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    for (sqlite3_stmt* s : std::as_const(m_statements))
        sqlite3_finalize(s);
    for (sqlite3_stmt* s : std::as_const(m_busy))
        if (!m_cached.contains(s)) sqlite3_finalize(s);
    m_statements.clear();
    m_cached.clear();
    m_busy.clear();
    sqlite3_finalize(m_dataVersionStmt);
    m_dataVersionStmt = nullptr;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

sqlite3_stmt* EmbeddedSession::acquire(const QString& sql) {
    checkOpen();
    auto it = m_statements.find(sql);
    if (it != m_statements.end() && !m_busy.contains(*it)) {
        m_busy.insert(*it);
        return *it;
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr) !=
        SQLITE_OK)
        raise();
    if (it == m_statements.end()) {
        if (m_statements.size() >= 256) {
            // Drop the idle ones; busy statements stay until released.
            for (auto s = m_statements.begin(); s != m_statements.end();) {
                if (m_busy.contains(*s)) {
                    ++s;
                } else {
                    m_cached.remove(*s);
                    sqlite3_finalize(*s);
                    s = m_statements.erase(s);
                }
            }
        }
        m_statements.insert(sql, stmt);
        m_cached.insert(stmt);
    }
    m_busy.insert(stmt);
    return stmt;
}

void EmbeddedSession::release(sqlite3_stmt* stmt) {
    if (!stmt || !m_db) return;
    m_busy.remove(stmt);
    if (m_cached.contains(stmt)) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    } else {
        sqlite3_finalize(stmt);
    }
}

void EmbeddedSession::drainCursors() {
    std::vector<EmbeddedCursor*> cursors(m_cursors.begin(), m_cursors.end());
    for (EmbeddedCursor* c : cursors)
        c->drain();
}

void EmbeddedSession::raise(char dml, const Translation* t) {
    const QString msg = sqliteError(m_db);
    const int ext = sqlite3_extended_errcode(m_db);
    const int primary = ext & 0xff;
    if (msg.startsWith(QLatin1String("ORA-"))) throw EOracleError(EOracleError::codeOf(msg), msg);
    if (primary == SQLITE_CONSTRAINT) {
        const QString detail = msg.section(QStringLiteral(": "), 1);
        auto split = [](const QString& ref, QString* owner, QString* table, QString* column) {
            // "ZULA.T.C": the table's SQLite name is "ZULA.T".
            *column = ref.section(u'.', -1);
            *owner = ref.section(u'.', 0, 0);
            *table = ref.section(u'.', 1, -2);
        };
        if (ext == SQLITE_CONSTRAINT_NOTNULL) {
            QString owner, table, column;
            split(detail.trimmed(), &owner, &table, &column);
            const QString ref = QStringLiteral("(\"%1\".\"%2\".\"%3\")").arg(owner, table, column);
            if (dml == 'U')
                throw EOracleError::ora(1407, QStringLiteral("cannot update %1 to NULL").arg(ref));
            throw EOracleError::ora(1400, QStringLiteral("cannot insert NULL into %1").arg(ref));
        }
        if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) {
            QString owner, table, column;
            QStringList columns;
            for (const QString& part : detail.split(QStringLiteral(", "))) {
                split(part.trimmed(), &owner, &table, &column);
                columns << column;
            }
            QString name = owner + QStringLiteral(".SYS_C000000");
            if (m_catalog) {
                if (const ObjectInfo* o = m_catalog->object(owner, table))
                    name = m_catalog->constraintFor(*o, columns);
            }
            throw EOracleError::ora(1, QStringLiteral("unique constraint (%1) violated").arg(name));
        }
        if (ext == SQLITE_CONSTRAINT_FOREIGNKEY) {
            QString name = t && t->target ? t->target->owner + QStringLiteral(".FK") : QStringLiteral("FK");
            if (dml == 'D')
                throw EOracleError::ora(
                    2292,
                    QStringLiteral("integrity constraint (%1) violated - child record found").arg(name));
            throw EOracleError::ora(
                2291, QStringLiteral("integrity constraint (%1) violated - parent key not found").arg(name));
        }
        throw EOracleError::ora(2290, QStringLiteral("check constraint violated"));
    }
    switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw EOracleError::ora(
            54, QStringLiteral("resource busy and acquire with NOWAIT specified or timeout expired"));
    case SQLITE_FULL:
        throw EOracleError::ora(1653, QStringLiteral("unable to extend table: the disk is full"));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        throw EOracleError::ora(1578, QStringLiteral("ORACLE data block corrupted (%1)").arg(msg));
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        throw EOracleError::ora(1115, QStringLiteral("IO error reading block from file (%1)").arg(msg));
    case SQLITE_READONLY:
        throw EOracleError::ora(16000, QStringLiteral("database open for read-only access"));
    case SQLITE_INTERRUPT:
        throw EOracleError::ora(1013, QStringLiteral("user requested cancel of current operation"));
    case SQLITE_TOOBIG:
        throw EOracleError::ora(1489, QStringLiteral("result of string concatenation is too long"));
    default:
        break;
    }
    throw EOracleError::ora(
        600, QStringLiteral("internal error code, arguments: [sqlite %1], [%2]").arg(ext).arg(msg));
}

} // namespace zu::db::embedded
