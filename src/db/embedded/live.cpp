// What a session shares with every other process through the live registry: who it is, what it runs,
// what its open transaction changed, and whether someone killed it.
#include "db/core/display.h"
#include "db/embedded/cursor.h"
#include "db/embedded/formats.h"
#include "db/embedded/oraerrors.h"
#include "db/embedded/platform.h"
#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"
#include "db/embedded/views.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <sqlite3.h>

namespace zu::db::embedded {

void EmbeddedSession::start(const UserInfo& user, const QString& jobProgram) {
    SessionRegistry::Session id;
    id.userId = user.id;
    id.username = m_user;
    id.schema = m_user;
    id.osuser = platform::osUser();
    id.machine = QSysInfo::machineHostName();
    id.terminal = QSysInfo::machineHostName().toUpper().left(30);
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                : QStringLiteral("unknown");
    id.program = jobProgram.isEmpty() ? program : jobProgram;
    id.module = id.program;
    m_jobSession = !jobProgram.isEmpty();
    m_live = m_instance->registry().open(id);
    m_instance->sqlArea().sessionStarted(m_live.slot, m_live.serial);
    m_instance->attach(m_live.sid, this);
}

void EmbeddedSession::checkKilled() {
    if (!m_killed && m_live.slot >= 0 && m_instance->registry().killed(m_live.slot)) tearDown();
    checkOpen();
}

bool EmbeddedSession::markedKilled() const {
    return m_killed || (m_live.slot >= 0 && m_instance->registry().killed(m_live.slot));
}

void EmbeddedSession::tearDown() {
    // Killed: the transaction is rolled back and the session is gone; the program learns it at its next call.
    m_killed = true;
    if (!m_db) return;
    std::vector<EmbeddedCursor*> cursors(m_cursors.begin(), m_cursors.end());
    for (EmbeddedCursor* c : cursors)
        c->detach();
    m_cursors.clear();
    m_killed = false; // logOff rolls back, leaves the registry and closes the connection
    logOff(false);
    m_killed = true;
}

void EmbeddedSession::killedHere() {
    const auto held = use();
    tearDown();
}

void EmbeddedSession::beginCall(const QString& sql) {
    checkKilled();
    checkOpen();
    m_liveState.reset();
    m_liveRows.clear();
    if (m_live.slot < 0) return;
    // Every process reads the registry: a password never goes there. The same statement runs many times.
    if (sql != m_callSql) {
        m_callSql = sql;
        m_callShown = maskPasswords(sql);
        m_callHash = SessionRegistry::hashOf(m_callShown);
    }
    const int command = commandType(sql);
    m_instance->registry().callStarted(m_live.slot, m_callShown, m_callHash, command);
    m_tracer.atCall();
    count(SessionRegistry::UserCalls);
    m_inCall = true;
    m_cpuStartUs = platform::threadCpuMicros();
    statementStarted(command);
}

void EmbeddedSession::gatherStats() {
    // SQLite's page cache of this connection: a page found there is a logical read, one read from the
    // file a physical read too. Pages read in the session's write transaction count as current-mode gets.
    auto take = [&](int op, bool reset) {
        int current = 0, high = 0;
        sqlite3_db_status(m_db, op, &current, &high, reset ? 1 : 0);
        return static_cast<qint64>(current);
    };
    const qint64 hits = take(SQLITE_DBSTATUS_CACHE_HIT, true);
    const qint64 misses = take(SQLITE_DBSTATUS_CACHE_MISS, true);
    count(inTransaction() ? SessionRegistry::DbBlockGets : SessionRegistry::ConsistentGets, hits + misses);
    count(SessionRegistry::PhysicalReads, misses);
    count(SessionRegistry::PhysicalWrites, take(SQLITE_DBSTATUS_CACHE_WRITE, true));
    // Measuring the memory walks the schema and every statement: at most once a second.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_pgaSampledMs && now - m_pgaSampledMs < 1000) return;
    m_pgaSampledMs = now;
    const qint64 pga = take(SQLITE_DBSTATUS_CACHE_USED, false) + take(SQLITE_DBSTATUS_SCHEMA_USED, false) +
                       take(SQLITE_DBSTATUS_STMT_USED, false);
    count(SessionRegistry::PgaMemory, pga - m_pga);
    m_pga = pga;
    if (pga > m_pgaMax) {
        count(SessionRegistry::PgaMemoryMax, pga - m_pgaMax);
        m_pgaMax = pga;
    }
}

void EmbeddedSession::publishStats(SqlArea::Ref statement, qint64 rows) {
    if (m_live.slot < 0 || !m_db) return;
    m_instance->sqlArea().add(statement, SqlArea::Rows, rows);
    // A cursor read after its call: what it did shows without waiting for the next call.
    if (m_inCall) return;
    gatherStats();
    statementRead(statement);
    m_instance->registry().addStats(m_live.slot, m_stats);
}

void EmbeddedSession::endCall(qint64 rows) {
    m_inCall = false;
    if (m_live.slot < 0 || !m_db) return;
    const qint64 cpuUs = platform::threadCpuMicros() - m_cpuStartUs;
    m_cpuUs += cpuUs;
    count(SessionRegistry::CpuUsed, m_cpuUs / 10000 - m_cpuShown); // centiseconds, as Oracle counts
    m_cpuShown = m_cpuUs / 10000;
    gatherStats();
    statementEnded(rows, cpuUs);
    m_instance->registry().callEnded(m_live.slot, rows, m_stats);
    if (!m_changesPublished || (m_xid && !inTransaction())) publishTransaction();
}

void EmbeddedSession::noteChange(const char* table, qint64 rowid) {
    // Runs for every row a statement changes: a few comparisons and one hash lookup.
    count(SessionRegistry::BlockChanges);
    if (std::strncmp(table, "zdb_", 4) == 0) {
        if (std::strcmp(table, "zdb_rollback_segs") == 0) m_onlineKnown = false;
        return;
    }
    ++m_usedUrec;
    m_changesPublished = false;
    int t = m_lastTable;
    if (t < 0 || m_changedTables[static_cast<size_t>(t)].name != table) {
        t = -1;
        for (size_t k = 0; k < m_changedTables.size(); ++k)
            if (m_changedTables[k].name == table) t = static_cast<int>(k);
        if (t < 0) {
            m_changedTables.push_back({QByteArray(table), 0, 0});
            t = static_cast<int>(m_changedTables.size()) - 1;
        }
        m_lastTable = t;
    }
    if (m_changed.insert({t, rowid}).second) {
        m_changes.push_back({t, rowid});
        ++m_changedTables[static_cast<size_t>(t)].rows;
    }
}

void EmbeddedSession::publishTransaction() {
    m_changesPublished = true;
    if (m_live.slot < 0) return;
    // SQLite may have ended the transaction itself (an error that rolls back): it is over here too.
    if (!inTransaction()) {
        if (m_xid) endTransaction();
        return;
    }
    if (!m_xid) return;
    std::shared_ptr<const Catalog> cat;
    std::vector<qint64> objects;
    for (ChangedTable& t : m_changedTables) {
        if (t.objectId == 0) {
            if (!cat) cat = m_catalog ? m_catalog : catalog();
            const QString name = QString::fromUtf8(t.name);
            const ObjectInfo* o = cat->object(name.section(u'.', 0, 0), name.section(u'.', 1));
            t.objectId = o ? o->id : -1;
        }
        if (t.objectId > 0 && t.rows > 0) objects.push_back(t.objectId);
    }
    auto slice = [&](size_t from) {
        std::vector<SessionRegistry::Lock> rows;
        const size_t to = std::min<size_t>(m_changes.size(), SessionRegistry::kMaxLockedRows);
        for (size_t k = from; k < to; ++k) {
            const qint64 id = m_changedTables[static_cast<size_t>(m_changes[k].table)].objectId;
            rows.push_back({id > 0 ? id : 0, m_changes[k].rowid});
        }
        return rows;
    };
    auto& registry = m_instance->registry();
    const auto distinct = static_cast<qint64>(m_changes.size());
    const size_t from = std::min<size_t>(m_publishedRows, SessionRegistry::kMaxLockedRows);
    if (!registry.publishChanges(m_live.slot, m_usedUrec, objects, slice(from), from, distinct))
        registry.publishChanges(m_live.slot, m_usedUrec, objects, slice(0), 0, distinct);
    m_publishedRows = m_changes.size();
}

void EmbeddedSession::endTransaction() {
    m_changes.clear();
    m_changed.clear();
    m_changedTables.clear();
    m_lastTable = -1;
    m_usedUrec = 0;
    m_publishedRows = 0;
    m_savepoints.clear();
    m_transactionStartMs = 0;
    m_changesPublished = true;
    if (m_xid && m_live.slot >= 0) m_instance->registry().endTransaction(m_live.slot);
    m_xid = {};
}

void EmbeddedSession::killSession(const QString& target) {
    static const QRegularExpression re(QStringLiteral(R"(^\s*(\d+)\s*,\s*(\d+)\s*$)"));
    const auto m = re.match(target);
    if (!m.hasMatch()) raiseOra(ora::invalidSessionId);
    const int sid = m.captured(1).toInt(), serial = m.captured(2).toInt();
    // ALTER SYSTEM: SYS, the DBA role or the privilege itself.
    bool allowed = m_user == u"SYS";
    if (!allowed) {
        Stmt s(m_db, "SELECT 1 FROM zdb_role_privs WHERE grantee = ?1 AND granted_role = 'DBA' "
                     "UNION SELECT 1 FROM zdb_sys_privs WHERE grantee = ?1 AND privilege = 'ALTER SYSTEM'");
        s.bind(1, m_user);
        allowed = s.step();
    }
    if (!allowed) raiseOra(ora::insufficientPrivileges);
    if (sid == m_live.sid) raiseOra(ora::cannotKillCurrentSession);
    switch (m_instance->registry().kill(sid, serial)) {
    case SessionRegistry::KillResult::NoSuchSession:
        raiseOra(ora::noSuchSession);
    case SessionRegistry::KillResult::AlreadyKilled:
        raiseOra(ora::sessionMarkedForKill);
    case SessionRegistry::KillResult::Killed:
        break;
    }
    // A session of this thread loses its transaction at once, one of another thread of this process as
    // soon as it is between calls; another process's watcher ends its own within a tenth of a second.
    if (EmbeddedSession* victim = m_instance->local(sid); victim && victim != this) {
        if (victim->m_thread == QThread::currentThread())
            victim->killedHere();
        else
            m_instance->killedElsewhere();
    }
}

std::shared_ptr<const LiveRows> EmbeddedSession::liveRows(const SystemView& view) {
    if (auto it = m_liveRows.constFind(&view); it != m_liveRows.cend()) return *it;
    if (!m_liveState) {
        m_liveState = std::make_shared<LiveState>(
            LiveState{*this, m_live.sid, m_instance->registry().sessions(),
                      QDateTime::currentMSecsSinceEpoch(), m_instance->registry().endedTotals()});
    }
    auto rows = std::make_shared<LiveRows>(view);
    view.rows(*m_liveState, *rows);
    m_liveRows.insert(&view, rows);
    return rows;
}

} // namespace zu::db::embedded
