// What a session shares with every other process through the live registry: who it is, what it runs,
// what its open transaction changed, and whether someone killed it.
#include "db/display.h"
#include "db/embedded/cursor.h"
#include "db/embedded/dictionary.h"
#include "db/embedded/formats.h"
#include "db/embedded/oraerrors.h"
#include "db/embedded/platform.h"
#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <sqlite3.h>

namespace zu::db::embedded {

namespace {

int commandOf(const QString& sql) {
    qsizetype i = 0;
    while (i < sql.size() && !sql[i].isLetter())
        ++i;
    qsizetype j = i;
    while (j < sql.size() && sql[j].isLetter())
        ++j;
    const QString first = sql.mid(i, j - i).toUpper();
    if (first == u"SELECT") return 3;
    if (first == u"INSERT") return 2;
    if (first == u"UPDATE") return 6;
    if (first == u"DELETE") return 7;
    if (first == u"BEGIN" || first == u"DECLARE") return 47;
    if (first == u"CREATE") return 1;
    if (first == u"DROP") return 12;
    if (first == u"ALTER") return 15;
    if (first == u"COMMIT") return 44;
    if (first == u"ROLLBACK") return 45;
    if (first == u"SAVEPOINT") return 46;
    return 0;
}

QByteArray address(quint32 tag, int index) {
    // RAW addresses as the dictionary shows them: 8 bytes, different per session and kind.
    QByteArray a(8, '\0');
    for (int i = 0; i < 4; ++i)
        a[i] = static_cast<char>((tag >> (24 - 8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i)
        a[4 + i] = static_cast<char>((index >> (24 - 8 * i)) & 0xff);
    return a;
}

struct Background {
    int sid;
    const char* name;
};
const Background kBackground[] = {{1, "PMON"}, {2, "DBW0"}, {3, "LGWR"},
                                  {4, "CKPT"}, {5, "SMON"}, {6, "RECO"}};

} // namespace

void EmbeddedSession::start(const UserInfo& user) {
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
    id.program = program;
    id.module = program;
    m_live = m_instance->registry().open(id);
    m_instance->attach(m_live.sid, this);
}

void EmbeddedSession::checkKilled() {
    if (!m_killed && m_live.slot >= 0 && m_instance->registry().killed(m_live.slot)) tearDown();
    checkOpen();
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
    tearDown();
}

void EmbeddedSession::beginCall(const QString& sql) {
    checkKilled();
    checkOpen();
    if (m_live.slot < 0) return;
    // Every process reads the registry: a password never goes there. The same statement runs many times.
    if (sql != m_callSql) {
        m_callSql = sql;
        m_callShown = maskPasswords(sql);
        m_callHash = SessionRegistry::hashOf(m_callShown);
    }
    m_instance->registry().callStarted(m_live.slot, m_callShown, m_callHash, commandOf(sql));
}

void EmbeddedSession::endCall(qint64 rows) {
    if (m_live.slot < 0) return;
    m_instance->registry().callEnded(m_live.slot, rows);
    if (!m_changesPublished) publishTransaction();
}

void EmbeddedSession::noteChange(const char* table, qint64 rowid) {
    if (std::strncmp(table, "zdb_", 4) == 0) return;
    if (m_changes.size() >= SessionRegistry::kMaxLocks) return;
    for (const auto& c : m_changes)
        if (c.second == rowid && c.first == table) return;
    m_changes.emplace_back(QByteArray(table), rowid);
    m_changesPublished = false;
}

void EmbeddedSession::publishTransaction() {
    m_changesPublished = true;
    if (m_live.slot < 0) return;
    std::vector<SessionRegistry::Lock> locks;
    if (!m_changes.empty()) {
        const auto cat = m_catalog ? m_catalog : catalog();
        for (const auto& [table, rowid] : m_changes) {
            const QString name = QString::fromUtf8(table);
            const ObjectInfo* o = cat->object(name.section(u'.', 0, 0), name.section(u'.', 1));
            if (o) locks.push_back({o->id, rowid});
        }
    }
    m_instance->registry().setTransaction(m_live.slot, inTransaction() ? m_transactionStartMs : 0, locks);
}

void EmbeddedSession::endTransaction() {
    m_changes.clear();
    m_savepoints.clear();
    m_transactionStartMs = 0;
    publishTransaction();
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
    // A session of this process (and thread) loses its transaction at once; one elsewhere at its next call.
    if (EmbeddedSession* victim = m_instance->local(sid);
        victim && victim != this && victim->m_thread == QThread::currentThread())
        victim->killedHere();
}

void EmbeddedSession::refreshDynamicViews(const QStringList& names) {
    const std::vector<SessionRegistry::Session> live = m_instance->registry().sessions();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QDateTime started = QDateTime::fromMSecsSinceEpoch(now - 3600 * 1000);
    for (const QString& name : names) {
        const std::vector<ColumnInfo> cols = dynamicViewColumns(name);
        const QString table = quoteName(QStringLiteral("SYS.") + name);
        if (!m_tempTables.contains(name)) {
            QStringList defs;
            for (const ColumnInfo& c : cols)
                defs << quoteName(c.name);
            execSql(m_db,
                    QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (%2)").arg(table, defs.join(u", ")));
            m_tempTables.insert(name);
        }
        execSql(m_db, QStringLiteral("DELETE FROM temp.%1").arg(table));
        QStringList marks;
        for (size_t i = 0; i < cols.size(); ++i)
            marks << QStringLiteral("?");
        Stmt insert(m_db, QStringLiteral("INSERT INTO temp.%1 VALUES (%2)").arg(table, marks.join(u',')));
        auto add = [&](const std::vector<Value>& row) {
            for (size_t i = 0; i < row.size(); ++i)
                bindValue(insert.get(), static_cast<int>(i + 1), row[i]);
            insert.exec();
            insert.reset();
        };
        if (name == u"V$SESSION") {
            for (const Background& b : kBackground)
                add({Value::fromRaw(address(0x5e55, b.sid)),
                     b.sid,
                     1,
                     0,
                     Value::fromRaw(address(0x9c0c, b.sid)),
                     0,
                     Value(),
                     0,
                     0,
                     Value(),
                     Value(),
                     QStringLiteral("ACTIVE"),
                     QStringLiteral("DEDICATED"),
                     0,
                     QStringLiteral("SYS"),
                     QStringLiteral("oracle"),
                     QString::number(1000 + b.sid),
                     QSysInfo::machineHostName(),
                     QStringLiteral("UNKNOWN"),
                     QStringLiteral("oracle@%1 (%2)").arg(QSysInfo::machineHostName(), QLatin1String(b.name)),
                     QStringLiteral("BACKGROUND"),
                     Value::fromRaw(QByteArray(8, '\0')),
                     0,
                     Value::fromRaw(QByteArray(8, '\0')),
                     0,
                     Value(),
                     0,
                     Value(),
                     0,
                     Value(),
                     0,
                     Value(),
                     Value(),
                     Value(),
                     Value(),
                     Value(started),
                     (now - started.toMSecsSinceEpoch()) / 1000});
            for (const SessionRegistry::Session& s : live) {
                const bool self = s.sid == m_live.sid;
                const QString status = s.killed             ? QStringLiteral("KILLED")
                                       : (s.active || self) ? QStringLiteral("ACTIVE")
                                                            : QStringLiteral("INACTIVE");
                add({Value::fromRaw(address(0x5e55, s.sid)),
                     s.sid,
                     s.serial,
                     s.sid * 1000 + s.serial,
                     Value::fromRaw(address(0x9c0c, s.sid)),
                     s.userId,
                     s.username,
                     self ? 3 : s.command,
                     Value(),
                     s.transactionStartMs ? Value(QString::fromLatin1(address(0x7a, s.sid).toHex().toUpper()))
                                          : Value(),
                     s.waiting ? Value(QString::fromLatin1(address(0x10c, s.sid).toHex().toUpper()))
                               : Value(),
                     status,
                     QStringLiteral("DEDICATED"),
                     s.userId,
                     s.schema,
                     s.osuser,
                     QString::number(s.pid),
                     s.machine,
                     s.terminal,
                     s.program,
                     QStringLiteral("USER"),
                     Value::fromRaw(s.sqlHash ? address(0x5a1, static_cast<int>(s.sqlHash))
                                              : QByteArray(8, '\0')),
                     static_cast<qint64>(s.sqlHash),
                     Value::fromRaw(s.prevHash ? address(0x5a1, static_cast<int>(s.prevHash))
                                               : QByteArray(8, '\0')),
                     static_cast<qint64>(s.prevHash),
                     s.module,
                     static_cast<qint64>(SessionRegistry::hashOf(s.module)),
                     Value(),
                     0,
                     Value(),
                     0,
                     Value(),
                     Value(),
                     Value(),
                     Value(),
                     Value(s.logonTime),
                     s.active || self ? 0 : (now - s.lastCallMs) / 1000});
            }
        } else if (name == u"V$PROCESS") {
            for (const Background& b : kBackground)
                add({Value::fromRaw(address(0x9c0c, b.sid)), b.sid, QString::number(1000 + b.sid),
                     QStringLiteral("oracle"), 1, QStringLiteral("UNKNOWN"),
                     QStringLiteral("oracle@%1 (%2)").arg(QSysInfo::machineHostName(), QLatin1String(b.name)),
                     QStringLiteral("1"), Value(), Value()});
            for (const SessionRegistry::Session& s : live)
                add({Value::fromRaw(address(0x9c0c, s.sid)), s.sid, QString::number(s.pid), s.osuser.left(15),
                     s.serial, s.terminal, s.program, Value(), Value(), Value()});
        }
    }
}

} // namespace zu::db::embedded
