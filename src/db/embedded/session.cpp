/*
 * Gives each log-on its own SQLite connection and makes it behave like an Oracle session.
 * Statement text goes through translate, which looks up the instance's shared translations against
 * the current catalog, and prepared statements are borrowed with acquire and handed back with
 * release. A change first takes the single writer lock through beginWrite; commit, rollback and
 * executeDdl end that transaction after the open cursors have been drained. SQLite's errors reach
 * callers through raise, which turns them into Oracle errors. Once logOff has run, m_db is null
 * and checkOpen refuses further work.
 */
#include "db/embedded/session.h"

#include "db/embedded/cursor.h"
#include "db/embedded/functions.h"
#include "db/embedded/oraerrors.h"
#include "db/embedded/sqlite.h"
#include "db/embedded/storage.h"
#include "db/embedded/views.h"

#include <QDateTime>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace zu::db::embedded {

// The connection must exist before the functions, live views, hook and busy handler are attached
// to it. The hook and the busy handler keep this as a raw pointer, so the object must stay at its
// address; copying is deleted in the header.
EmbeddedSession::EmbeddedSession(std::shared_ptr<Instance> instance, const QString& user)
    : m_instance(std::move(instance)), m_user(user), m_thread(QThread::currentThread()) {
    m_db = openConnection(m_instance->path());
    m_files = std::make_unique<DataFiles>();
    registerFunctions(m_db, this);
    registerLiveViews(m_db, this);
    // SQLite calls this for each row inserted, updated or deleted in a rowid table. Temporary
    // tables are left out, so they never count as rows of the transaction. The hook must not run
    // SQL on this connection.
    sqlite3_update_hook(
        m_db,
        [](void* self, int, const char* database, const char* table, sqlite3_int64 rowid) {
            if (std::strcmp(database, "temp") != 0)
                static_cast<EmbeddedSession*>(self)->noteChange(table, rowid);
        },
        this);
    // Waits for another writer, and lets the registry show the wait meanwhile.
    sqlite3_busy_handler(m_db, &EmbeddedSession::busy, this);
    if (sqlite3_prepare_v2(m_db, "BEGIN IMMEDIATE", -1, &m_begin, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(m_db, "COMMIT", -1, &m_commit, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(m_db, "ROLLBACK", -1, &m_rollback, nullptr) != SQLITE_OK) {
        const QString msg = sqliteError(m_db);
        sqlite3_close(m_db);
        throw zu::Error(msg);
    }
}

EmbeddedSession::~EmbeddedSession() {
    // The lock is recursive and is held through the whole log-off, so a thread that ends a killed
    // session cannot tear down the same state meanwhile. Work still open is rolled back, not
    // committed.
    const auto held = use();
    if (m_db) logOff(false);
}

// A killed session is tested first, so its caller hears of the kill rather than of a missing
// connection. m_killReported is mutable because this const check has to remember that the kill was
// told.
void EmbeddedSession::checkOpen() const {
    if (m_killed) {
        // The first call after the kill hears of it; later ones find the session gone.
        if (!m_killReported) {
            m_killReported = true;
            raiseOra(ora::sessionKilled);
        }
        raiseOra(ora::notLoggedOn);
    }
    if (!m_db) raiseOra(ora::notConnected);
}

std::shared_ptr<const Catalog> EmbeddedSession::catalog() {
    checkOpen();
    // The stamp is read before the dictionary is loaded. A change that arrives during the load
    // then leaves a newer stamp in the registry, and the next call loads again; read afterwards,
    // it could hide that change.
    const quint64 stamp = m_instance->registry().catalogStamp();
    if (!m_catalog || stamp != m_catalogStamp || m_files->pending()) {
        m_catalogStamp = stamp;
        m_files->sync(m_db, inTransaction());
        qint64 version = 0;
        {
            // The block ends the statement's life before refresh uses the connection. Without the
            // row the version stays 0.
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
    // QHash has no fixed order, so the parts are sorted to give the same binds the same key. Binds
    // B of type 2 and A of type 1 give "A=1;B=2" in either order.
    sig.sort();
    // The user belongs in the key because the translation is made for that user: the same text may
    // mean another object for someone else.
    const QString key = text + u'\x1f' + m_user + u'\x1f' + sig.join(u';');
    count(SessionRegistry::ParseCount);
    m_instance->sqlArea().add(m_callStatement, SqlArea::ParseCalls, 1);
    // A hit leaves here with only the parse counted; the hard parse count goes up just for texts
    // that have to be translated.
    if (auto cached = m_instance->cachedTranslation(key)) return cached;
    count(SessionRegistry::ParseCountHard);
    TranslateContext ctx;
    ctx.catalog = cat.get();
    ctx.user = m_user;
    ctx.bindTypes = bindTypes;
    std::shared_ptr<Translation> t = embedded::translate(text, ctx);
    // The context holds only a bare pointer to the catalog. Keeping the shared pointer in the
    // translation lets that catalog live as long as the translation, even after the session has
    // loaded a newer one.
    t->catalog = cat;
    m_instance->cacheTranslation(key, t, cat->version());
    return t;
}

// Asks SQLite instead of keeping a flag, because SQLite can roll a transaction back by itself
// after errors such as a full disk.
bool EmbeddedSession::inTransaction() const {
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

void EmbeddedSession::beginWrite(qint64 object) {
    checkOpen();
    if (inTransaction()) return;
    // Set before BEGIN IMMEDIATE runs, because the busy handler reads it while sqlite3_step is
    // still waiting for the lock. It is cleared as soon as the wait ends, whether or not the lock
    // was obtained.
    m_waitObject = object;
    const bool ok = control(m_begin);
    m_waitObject = 0;
    if (m_waiting) {
        m_waiting = false;
        if (m_live.slot >= 0) m_instance->registry().setWaiting(m_live.slot, false);
    }
    if (!ok) {
        // Killed while waiting: the wait ends with the kill, and the session with the next call.
        if (m_live.slot >= 0 && m_instance->registry().killed(m_live.slot)) {
            // The kill is told right here, so the next checkOpen that finds the session killed
            // goes straight to notLoggedOn.
            m_killReported = true;
            raiseOra(ora::sessionKilled);
        }
        raise();
    }
    m_transactionStartMs = QDateTime::currentMSecsSinceEpoch();
    // Holding the writer lock, the session is the one that shows the instance's locked rows.
    if (m_live.slot >= 0) m_xid = m_instance->registry().beginTransaction(m_live.slot, rollbackSegment());
    m_changesPublished = true;
}

int EmbeddedSession::rollbackSegment() {
    // Round robin over the online segments other than SYSTEM, which serves only when no other is online.
    // The list is read again only when a session changed the dictionary (switching a segment does) or
    // this session changed the segments, so that a transaction does not pay a query.
    const quint64 version = m_instance->registry().catalogStamp();
    if (!m_onlineKnown || version != m_onlineVersion) {
        m_online.clear();
        // The sort puts segment 0 last, which lets the loop below drop it when others are online.
        // Online segments 0, 2 and 5 arrive as 2, 5, 0 and give the list 2, 5; segment 0 alone
        // gives the list 0.
        if (!m_segments && sqlite3_prepare_v2(m_db,
                                              "SELECT segment_id FROM zdb_rollback_segs WHERE status = "
                                              "'ONLINE' ORDER BY segment_id = 0, segment_id",
                                              -1, &m_segments, nullptr) != SQLITE_OK)
            return 0;
        while (sqlite3_step(m_segments) == SQLITE_ROW) {
            const int id = sqlite3_column_int(m_segments, 0);
            if (id == 0 && !m_online.empty()) break;
            m_online.push_back(id);
        }
        // The statement is kept for later calls; the reset ends its read even when the loop
        // stopped before the last row.
        sqlite3_reset(m_segments);
        m_onlineKnown = true;
        m_onlineVersion = version;
    }
    if (m_online.empty()) return 0;
    // The slot shifts the start, so sessions do not all begin with the same segment. With two
    // segments and slot 3, the first transaction takes index (0 + 3) % 2 = 1 and the next (1 + 3)
    // % 2 = 0. The caller makes sure the slot is not negative.
    return m_online[(m_transactions++ + static_cast<quint64>(m_live.slot)) % m_online.size()];
}

void EmbeddedSession::commit() {
    checkOpen();
    drainCursors();
    // Must be read before COMMIT runs, since autocommit is on again afterwards. A commit with
    // nothing open still reaches the tracer and the statistics.
    const bool wrote = inTransaction();
    // A failed COMMIT raises before endTransaction, so the session's records of the transaction
    // are left as they were.
    if (wrote && !control(m_commit)) raise();
    m_tracer.transactionEnded(false, !wrote);
    endTransaction();
    if (m_live.slot >= 0) m_instance->registry().addStat(m_live.slot, SessionRegistry::UserCommits, 1);
}

void EmbeddedSession::rollback() {
    checkOpen();
    // Open cursors read their remaining rows before the undo, so they still deliver what they saw
    // when the work was in place.
    drainCursors();
    const bool wrote = inTransaction();
    if (wrote && !control(m_rollback)) raise();
    m_tracer.transactionEnded(true, !wrote);
    endTransaction();
    if (m_live.slot >= 0) m_instance->registry().addStat(m_live.slot, SessionRegistry::UserRollbacks, 1);
}

void EmbeddedSession::savepoint(const QString& name) {
    checkOpen();
    if (!inTransaction()) m_savepoints.clear(); // SQLite may have ended the transaction after an error
    beginWrite();
    // The counter gives each savepoint a new SQLite name, so a reused user name cannot hit an
    // older savepoint and the user's text never enters the SQL.
    const QByteArray sqliteName = "zdb_savepoint_" + QByteArray::number(++m_savepointCount);
    if (sqlite3_exec(m_db, ("SAVEPOINT " + sqliteName).constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        raise();
    // Only the session's entry for the old name goes; its SQLite savepoint stays on the stack
    // until it is rolled past or the transaction ends.
    std::erase_if(m_savepoints, [&](const Savepoint& s) { return s.name == name; });
    m_savepoints.push_back({name, sqliteName, m_changes.size(), m_usedUrec});
}

void EmbeddedSession::rollbackTo(const QString& name) {
    checkOpen();
    if (!inTransaction()) m_savepoints.clear();
    auto it = std::find_if(m_savepoints.begin(), m_savepoints.end(),
                           [&](const Savepoint& s) { return s.name == name; });
    if (it == m_savepoints.end()) raiseOra(ora::savepointUnknown, name);
    drainCursors();
    if (sqlite3_exec(m_db, ("ROLLBACK TO " + it->sqliteName).constData(), nullptr, nullptr, nullptr) !=
        SQLITE_OK)
        raise();
    // Takes back the rows first changed after the savepoint. If it was set at 3 rows and there are
    // now 5, entries 3 and 4 leave the set and their tables' counts, and the list is cut to 3. A
    // row listed before the savepoint stays, even if it was changed again later.
    if (m_changes.size() > it->changes) {
        for (size_t k = it->changes; k < m_changes.size(); ++k) {
            m_changed.erase(m_changes[k]);
            --m_changedTables[static_cast<size_t>(m_changes[k].table)].rows;
        }
        m_changes.resize(it->changes);
        m_publishedRows = std::min(m_publishedRows, m_changes.size());
    }
    // Compared apart from the row list, because a row changed twice is listed once while each
    // change counts here.
    if (m_usedUrec != it->usedUrec) {
        m_usedUrec = it->usedUrec;
        m_changesPublished = false;
    }
    // The savepoint itself stays, as it does in SQLite after ROLLBACK TO, so the same name can be
    // rolled back to again.
    m_savepoints.erase(it + 1, m_savepoints.end());
}

void EmbeddedSession::executeDdl(const ast::Statement& statement) {
    // DDL commits the open transaction first, and its own work at the end, as Oracle does.
    commit();
    const qint64 changed = ddlObject(statement);
    beginWrite();
    try {
        runDdl(statement);
        // The version goes up in the same transaction as the change, so other connections see both
        // or neither.
        execSql(m_db, QStringLiteral("UPDATE zdb_meta SET value = value + 1 WHERE key = 'catalog_version'"));
        execSql(m_db, QStringLiteral("COMMIT"));
        endTransaction();
        // Raised only after COMMIT: a session that reloads because of the new stamp must find the
        // new dictionary already in the database.
        m_instance->registry().bumpCatalogStamp();
        m_instance->sqlArea().invalidate(changed);
    } catch (const zu::Error& e) {
        // The result is ignored because SQLite may have ended the transaction already, in which
        // case ROLLBACK just fails.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        endTransaction();
        m_files->abandon();
        if (dynamic_cast<const EOracleError*>(&e)) throw;
        raiseOra(ora::internalDdl, e.message());
    }
    m_catalog.reset();
    catalog();
}

void EmbeddedSession::logOff(bool commitWork) {
    if (!m_db) return;
    // Works on a copy, because a cursor may take itself out of m_cursors while it is drained or
    // detached.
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
    m_savepoints.clear();
    m_tracer.end();
    if (m_live.slot >= 0) {
        m_instance->registry().close(m_live.slot);
        m_instance->detach(m_live.sid);
        // From here on the slot checks elsewhere skip the registry, so the freed slot is not
        // touched again.
        m_live.slot = -1;
    }
    for (sqlite3_stmt* s : std::as_const(m_statements))
        sqlite3_finalize(s);
    // The cached statements were finalized just above. What remains are the extra ones acquire
    // made while the cached copy was in use, so none is finalized twice.
    for (sqlite3_stmt* s : std::as_const(m_busy))
        if (!m_cached.contains(s)) sqlite3_finalize(s);
    m_statements.clear();
    m_cached.clear();
    m_busy.clear();
    // m_segments may never have been prepared; finalizing a null statement does nothing.
    for (sqlite3_stmt** s : {&m_begin, &m_commit, &m_rollback, &m_segments}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    sqlite3_close_v2(m_db);
    // A null connection makes a second logOff return at once and lets release ignore statements
    // that were finalized here.
    m_db = nullptr;
}

// The reset makes the statement ready for its next use, and after a failed step it leaves the same
// error on the connection for raise to read.
bool EmbeddedSession::control(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
}

// SQLite calls this again for each retry, with count as the number of earlier calls for this lock.
// Returning 0 gives up with SQLITE_BUSY, 1 tries again. The kill check comes first on every call,
// so a killed session stops waiting after the current short sleep.
int EmbeddedSession::busy(void* self, int count) {
    // Up to 10 s, in steps that grow from 1 to 50 ms, as SQLite's own busy timeout does.
    auto* s = static_cast<EmbeddedSession*>(self);
    if (s->m_live.slot >= 0 && s->m_instance->registry().killed(s->m_live.slot)) return 0;
    if (count == 0 && !s->m_waiting) {
        s->m_waiting = true;
        if (s->m_live.slot >= 0) s->m_instance->registry().setWaiting(s->m_live.slot, true, s->m_waitObject);
    }
    static const int delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50};
    int slept = 0;
    // Adds up the earlier sleeps instead of storing them. With count 3 that is 1 + 2 + 5 = 8 ms,
    // and the next sleep is 10 ms. The 11 steps make 228 ms and later ones add 50 each, so count
    // 207 gives 10028 and ends the wait.
    for (int i = 0; i < count; ++i)
        slept += delays[std::min<size_t>(static_cast<size_t>(i), std::size(delays) - 1)];
    if (slept >= 10000) return 0;
    sqlite3_sleep(delays[std::min<size_t>(static_cast<size_t>(count), std::size(delays) - 1)]);
    return 1;
}

sqlite3_stmt* EmbeddedSession::acquire(const QString& sql) {
    checkOpen();
    auto it = m_statements.find(sql);
    // A cached statement still in use cannot be shared, as two readers would move the same
    // position. The caller then gets a second statement for the same text, which stays out of the
    // cache and is finalized on release.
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
        // The limit is soft: when all the statements are busy, none can be dropped and the cache
        // grows past 256.
        if (m_statements.size() >= 256) {
            // Drop the idle ones; busy statements stay until released.
            for (auto s = m_statements.begin(); s != m_statements.end();) {
                if (m_busy.contains(*s)) {
                    ++s;
                } else {
                    // The pointer leaves m_cached before it is freed. SQLite may give a later
                    // statement the same address, and release would then take that one for a
                    // cached statement.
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
    // The counters must be read before the statement is finalized. The last argument sets them
    // back to zero, so a cached statement reports only what this use cost.
    count(SessionRegistry::TableScanRowsGotten,
          sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1));
    count(SessionRegistry::SortsMemory, sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_SORT, 1));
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
    // Message and code are taken first, because the queries run further down would replace the
    // connection's last error.
    const QString msg = sqliteError(m_db);
    const int ext = sqlite3_extended_errcode(m_db);
    // The low byte of an extended code is its primary code: 2067 for a unique constraint gives
    // 2067 & 0xff = 19, SQLITE_CONSTRAINT.
    const int primary = ext & 0xff;
    if (msg.startsWith(QLatin1String("ORA-"))) throw EOracleError(EOracleError::codeOf(msg), msg);
    m_files->raiseFor(m_db, primary, msg, t, m_catalog.get());
    if (primary == SQLITE_CONSTRAINT) {
        // SQLite writes "UNIQUE constraint failed: ZULA.T.C"; what follows the first ": " names
        // the columns or the constraint.
        const QString detail = msg.section(QStringLiteral(": "), 1);
        // Owner and column are cut from the ends, so a dot inside the table name survives:
        // "ZULA.A.B.C" gives table "A.B".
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
            if (dml == 'U') raiseOra(ora::cannotUpdateToNull, ref);
            raiseOra(ora::cannotInsertNull, ref);
        }
        if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) {
            QString owner, table, column;
            QStringList columns;
            // A key over several columns lists each one in full, as in "ZULA.T.A, ZULA.T.B". Owner
            // and table are the same in each part, so the last one read serves.
            for (const QString& part : detail.split(QStringLiteral(", "))) {
                split(part.trimmed(), &owner, &table, &column);
                columns << column;
            }
            // This name stands when the catalog is not loaded or does not know the table.
            QString name = owner + QStringLiteral(".SYS_C000000");
            if (m_catalog) {
                if (const ObjectInfo* o = m_catalog->object(owner, table))
                    name = m_catalog->constraintFor(*o, columns);
            }
            raiseOra(ora::uniqueConstraintViolated, name);
        }
        if (ext == SQLITE_CONSTRAINT_FOREIGNKEY) {
            // SQLite does not say which key: for a child row the changed table's own foreign key, else one
            // that points at the changed table.
            QString name;
            bool child = false;
            // A delete cannot leave its own row without a parent, so it skips this and looks for a
            // key that points at the table. Otherwise the first foreign key of the table is named,
            // which need not be the one that failed when there are several.
            if (t && t->target && dml != 'D') {
                for (const ConstraintInfo& k : t->target->constraints)
                    if (k.type == 'R') {
                        name = k.owner + u'.' + k.name;
                        child = true;
                        break;
                    }
            }
            if (name.isEmpty() && t && t->target) {
                Stmt s(m_db, "SELECT k.owner || '.' || k.constraint_name FROM zdb_constraints k JOIN "
                             "zdb_constraints p "
                             "ON p.owner = k.r_owner AND p.constraint_name = k.r_constraint_name "
                             "WHERE p.table_object_id = ? AND k.constraint_type = 'R'");
                s.bind(1, t->target->id);
                if (s.step()) name = s.text(0);
            }
            if (child) raiseOra(ora::parentKeyNotFound, name);
            raiseOra(ora::childRecordFound, name);
        }
        if (ext == SQLITE_CONSTRAINT_CHECK) {
            const QString constraint = detail.trimmed();
            const QString owner = t && t->target ? t->target->owner : m_user;
            raiseOra(ora::checkConstraintViolated, owner, constraint);
        }
        raiseOra(ora::checkViolated);
    }
    // raiseOra throws, so the cases need no break. Only an I/O error that is not one of the listed
    // write failures goes on, and is reported as a read error.
    switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        raiseOra(ora::resourceBusy);
    case SQLITE_FULL:
        raiseOra(ora::diskFull);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        raiseOra(ora::blockCorrupted, msg);
    case SQLITE_IOERR:
        // A file that can no longer grow fails a write without SQLITE_FULL (a size limit, a quota).
        if (ext == SQLITE_IOERR_WRITE || ext == SQLITE_IOERR_FSYNC || ext == SQLITE_IOERR_TRUNCATE ||
            ext == SQLITE_IOERR_DIR_FSYNC)
            raiseOra(ora::writeError, msg);
        [[fallthrough]];
    case SQLITE_CANTOPEN:
        raiseOra(ora::readError, msg);
    case SQLITE_READONLY:
        raiseOra(ora::readOnly);
    case SQLITE_INTERRUPT:
        raiseOra(ora::cancelled);
    case SQLITE_TOOBIG:
        raiseOra(ora::concatenationTooLong);
    default:
        break;
    }
    // Codes without an Oracle counterpart keep SQLite's extended code and message, so the cause
    // can still be found.
    raiseOra(ora::internalSqlite, ext, msg);
}

} // namespace zu::db::embedded
