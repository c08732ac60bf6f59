#include "db/embedded/natives.h"

#include "db/core/error.h"
#include "db/embedded/formats.h"
#include "db/embedded/oraerrors.h"
#include "db/embedded/registry.h"
#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"
#include "db/embedded/trace.h"
#include "db/embedded/views.h"

#include <QDateTime>
#include <QThread>
#include <algorithm>
#include <optional>
#include <sqlite3.h>

namespace zu::db::embedded {

namespace {

using Mode = NativeRoutine::Mode;

// Whether an index (a key's or one made by CREATE INDEX) begins with the column: max() then reads one entry.
bool leadsAnIndex(EmbeddedSession& s, const QString& table, const QString& column) {
    Stmt q(s.db(), "SELECT 1 FROM pragma_index_list(?1) l, pragma_index_info(l.name) i "
                   "WHERE l.partial = 0 AND i.seqno = 0 AND i.name = ?2");
    q.bind(1, table).bind(2, column);
    return q.step();
}

// The highest key of a table without reading all its rows: through an index on the key column, else from
// the mark that two triggers keep at every insert and key update by anyone, made (with the one reading of
// the whole table they need) the first time. A table made again, or changed by ALTER TABLE, loses them
// and is read once more. Null when the mark alone tells.
std::optional<qint64> keyMaximum(EmbeddedSession& s, const QString& owner, const QString& name,
                                 const ObjectInfo& table, const QString& key) {
    const QString sqliteName = table.sqliteName();
    auto max = [&] {
        Stmt q(s.db(), QStringLiteral("SELECT max(%1) FROM %2").arg(quoteName(key), quoteName(sqliteName)));
        return q.step() && !q.isNull(0) ? q.int64(0) : 0;
    };
    if (leadsAnIndex(s, sqliteName, key)) return max();
    // A trigger in a data file of its own cannot reach the mark in the instance's file.
    if (table.fileId > 1) return max();
    const QString trigger = QStringLiteral("zdb_getsequence %1.%2 %3 %4").arg(owner, name, sqliteName, key);
    Stmt exists(s.db(), "SELECT 1 FROM sqlite_schema WHERE type = 'trigger' AND name = ?");
    exists.bind(1, trigger + QStringLiteral(" insert"));
    if (exists.step()) return std::nullopt;
    // A statement that writes and calls this (INSERT ... VALUES (getSequence(...))) was compiled without
    // triggers made now: it could add keys they do not see, so it reads the table.
    for (sqlite3_stmt* st = sqlite3_next_stmt(s.db(), nullptr); st; st = sqlite3_next_stmt(s.db(), st))
        if (sqlite3_stmt_busy(st) && !sqlite3_stmt_readonly(st)) return max();
    const QString body =
        QStringLiteral(
            "WHEN typeof(NEW.%1) IN ('integer', 'real') BEGIN UPDATE zdb_getsequence SET last_value = "
            "NEW.%1 WHERE owner = %2 AND table_name = %3 AND last_value < NEW.%1; END")
            .arg(quoteName(key), quoteLiteral(owner), quoteLiteral(name));
    execSql(s.db(),
            QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 %3; CREATE TRIGGER %4 AFTER UPDATE OF "
                           "%5 ON %2 %3;")
                .arg(quoteName(trigger + QStringLiteral(" insert")), quoteName(sqliteName), body,
                     quoteName(trigger + QStringLiteral(" update")), quoteName(key)));
    return max();
}

// ZULA.GETSEQUENCE('T'): a number no row of T uses yet, above every number it gave before. The table is
// looked up in the schema the function was called in, so a renamed installation schema works the same. The
// key column is the table's single-column primary key, else its first NUMBER column.
Value getSequence(EmbeddedSession& s, const QString& owner, std::vector<Value>& args) {
    const QString table = args[0].AsString().trimmed().toUpper();
    if (table.isEmpty()) raiseOra(ora::numericOrValueError);
    qint64 highest = 0;
    Stmt last(s.db(), "SELECT last_value FROM zdb_getsequence WHERE owner = ? AND table_name = ?");
    last.bind(1, owner).bind(2, table);
    if (last.step()) highest = last.int64(0);
    const auto cat = s.catalog();
    if (const ObjectInfo* t = cat->resolveSynonym(cat->object(owner, table)); t && t->type == u"TABLE") {
        QString key;
        for (const ConstraintInfo& k : t->constraints)
            if (k.type == 'P' && k.columns.size() == 1) {
                const int i = t->columnIndex(k.columns.front());
                if (i >= 0 && t->columns[static_cast<size_t>(i)].type.type == DataType::Number)
                    key = k.columns.front();
            }
        if (key.isEmpty())
            for (const ColumnInfo& c : t->columns)
                if (c.type.type == DataType::Number) {
                    key = c.name;
                    break;
                }
        if (!key.isEmpty())
            if (const auto max = keyMaximum(s, owner, table, *t, key)) highest = std::max(highest, *max);
    }
    const qint64 next = highest + 1;
    Stmt save(s.db(),
              "INSERT OR REPLACE INTO zdb_getsequence(owner, table_name, last_value) VALUES (?, ?, ?)");
    save.bind(1, owner).bind(2, table).bind(3, next).exec();
    return Value(next);
}

Value initParam(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    s.logParamTool = args[0].AsString();
    return {};
}

Value getUser(EmbeddedSession& s, const QString&, std::vector<Value>&) {
    return Value(s.user());
}

Value userIsValid(EmbeddedSession&, const QString&, std::vector<Value>&) {
    return Value(1);
}

Value objectName(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    if (args[0].IsNull()) return {};
    const auto cat = s.catalog();
    const ObjectInfo* o = cat->byId(args[0].AsInteger());
    return o ? Value(o->name) : Value();
}

// ARDA_UTIL.SHOWLOCK('Y'|'N'): one record per locked row ended by "##", fields separated by "#*": USER,
// TABLE, CONN. (SID), SECONDS, ROWID, OWNER, SQLTXTID and the session's SERIAL# (so that a kill of CONN. hits
// this session and not one that took its SID since); then one per waiting session.
// With 'Y' nothing unless someone waits (every writer of an instance queues behind the one transaction).
Value showLock(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    const QString text = lockListText(s, args[0].AsString().trimmed().toUpper() == u"Y");
    return text.isEmpty() ? Value() : Value(text);
}

// ARDA_UTIL.ARDA_PERFORM(loops, interval): a short report of the instance's sessions, sampled loops
// times interval seconds apart (at most ten samples and ten seconds between them).
Value ardaPerform(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    const qint64 loops = std::clamp<qint64>(args[0].IsNull() ? 1 : args[0].AsInteger(), 1, 10);
    const qint64 interval = std::clamp<qint64>(args[1].IsNull() ? 0 : args[1].AsInteger(), 0, 10);
    QStringList lines{
        QStringLiteral("INSTANCE %1").arg(s.instance().serviceName()),
        QStringLiteral("TIME      SESSIONS  ACTIVE  IN TRANSACTION  WAITING  EXECUTIONS  COMMITS")};
    for (qint64 i = 0; i < loops; ++i) {
        if (i > 0) QThread::sleep(static_cast<unsigned long>(interval));
        const auto live = s.instance().registry().sessions();
        qint64 active = 0, transactions = 0, waiting = 0, executions = 0, commits = 0;
        for (const auto& x : live) {
            active += x.active || x.sid == s.sid() ? 1 : 0;
            transactions += x.transactionStartMs ? 1 : 0;
            waiting += x.waiting ? 1 : 0;
            executions += x.stats[SessionRegistry::ExecuteCount];
            commits += x.stats[SessionRegistry::UserCommits];
        }
        lines << QStringLiteral("%1  %2  %3  %4  %5  %6  %7")
                     .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")))
                     .arg(live.size(), 8)
                     .arg(active, 6)
                     .arg(transactions, 14)
                     .arg(waiting, 7)
                     .arg(executions, 10)
                     .arg(commits, 7);
    }
    return Value(lines.join(u'\n'));
}

// ARDA_UTIL.ACTIVATELARGERB(name, 'ONLINE'|'OFFLINE'): ALTER ROLLBACK SEGMENT name ONLINE|OFFLINE, which
// commits like every DDL.
Value activateLargeRb(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    const QString name = args[0].AsString().trimmed().toUpper();
    const QString state = args[1].AsString().trimmed().toUpper();
    if (state != u"ONLINE" && state != u"OFFLINE") raiseOra(ora::numericOrValueError);
    s.commit();
    s.beginWrite();
    try {
        Stmt find(s.db(), "SELECT status FROM zdb_rollback_segs WHERE segment_name = ?");
        find.bind(1, name);
        if (!find.step()) raiseOra(ora::noRollbackSegment, name);
        if (name == u"SYSTEM" && state == u"OFFLINE") raiseOra(ora::systemCannotGoOffline);
        Stmt set(s.db(), "UPDATE zdb_rollback_segs SET status = ? WHERE segment_name = ?");
        set.bind(1, state).bind(2, name).exec();
    } catch (...) {
        s.rollback();
        throw;
    }
    s.commit();
    // A change of the dictionary: every session gives its next transactions the segments now online.
    s.instance().registry().bumpCatalogStamp();
    return {};
}

QString textOf(const Value& v) {
    return v.IsNull() ? QString() : v.AsString();
}

// DBMS_APPLICATION_INFO: what the program says it is doing, for everyone who reads V$SESSION.
Value setModule(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    if (s.liveSlot() >= 0) s.instance().registry().setModule(s.liveSlot(), textOf(args[0]), textOf(args[1]));
    return {};
}

Value setAction(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    if (s.liveSlot() >= 0) s.instance().registry().setAction(s.liveSlot(), textOf(args[0]));
    return {};
}

Value setClientInfo(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    if (s.liveSlot() >= 0) s.instance().registry().setClientInfo(s.liveSlot(), textOf(args[0]));
    return {};
}

// DBMS_SYSTEM.SET_SQL_TRACE_IN_SESSION(sid, serial#, sql_trace): the session notices it at its next call.
Value setSqlTrace(EmbeddedSession& s, const QString&, std::vector<Value>& args) {
    if (args[0].IsNull() || args[1].IsNull()) raiseOra(ora::noSuchSession);
    const bool on = args[2].kind() == Value::Kind::Boolean ? args[2].boolean()
                                                           : !args[2].IsNull() && args[2].AsInteger() != 0;
    setSqlTraceInSession(s, args[0].AsInteger(), args[1].AsInteger(), on);
    return {};
}

NativeRoutine function(const char* package, const char* name, DataType returns,
                       std::vector<NativeRoutine::Param> params, decltype(NativeRoutine::run) run,
                       bool writes = false) {
    NativeRoutine r;
    r.package = QString::fromLatin1(package);
    r.name = QString::fromLatin1(name);
    r.function = true;
    r.returns = returns;
    r.params = std::move(params);
    r.run = std::move(run);
    r.writes = writes;
    return r;
}

NativeRoutine procedure(const char* package, const char* name, std::vector<NativeRoutine::Param> params,
                        decltype(NativeRoutine::run) run, bool writes = false) {
    NativeRoutine r = function(package, name, DataType::Unknown, std::move(params), std::move(run), writes);
    r.function = false;
    return r;
}

std::vector<NativeRoutine> withJobRoutines(std::vector<NativeRoutine> all) {
    for (NativeRoutine& r : jobRoutines())
        all.push_back(std::move(r));
    return all;
}

} // namespace

const std::vector<NativeRoutine>& nativeRoutines() {
    static const std::vector<NativeRoutine> routines = withJobRoutines({
        function("", "GETSEQUENCE", DataType::Number, {{Mode::In, DataType::Varchar2}}, getSequence, true),
        procedure("PCKLOGPARAM", "INITPARAM", {{Mode::In, DataType::Varchar2}}, initParam),
        function("PCKLOGPARAM", "GETUSER", DataType::Varchar2, {}, getUser),
        function("PCKARDALOG", "USERISVALID", DataType::Number, {{Mode::In, DataType::Varchar2}},
                 userIsValid),
        function("ARDA_SYS", "OBJECTNAME", DataType::Varchar2, {{Mode::In, DataType::Number}}, objectName),
        function("", "SHOWLOCK", DataType::Varchar2, {{Mode::In, DataType::Varchar2}}, showLock),
        function("", "ARDA_PERFORM", DataType::Varchar2,
                 {{Mode::In, DataType::Number}, {Mode::In, DataType::Number}}, ardaPerform),
        procedure("", "ACTIVATELARGERB", {{Mode::In, DataType::Varchar2}, {Mode::In, DataType::Varchar2}},
                  activateLargeRb),
        procedure("DBMS_APPLICATION_INFO", "SET_MODULE",
                  {{Mode::In, DataType::Varchar2}, {Mode::In, DataType::Varchar2}}, setModule),
        procedure("DBMS_APPLICATION_INFO", "SET_ACTION", {{Mode::In, DataType::Varchar2}}, setAction),
        procedure("DBMS_APPLICATION_INFO", "SET_CLIENT_INFO", {{Mode::In, DataType::Varchar2}},
                  setClientInfo),
        [] {
            NativeRoutine r = procedure(
                "DBMS_SYSTEM", "SET_SQL_TRACE_IN_SESSION",
                {{Mode::In, DataType::Number}, {Mode::In, DataType::Number}, {Mode::In, DataType::Boolean}},
                setSqlTrace);
            r.mayRun = mayUseDbmsSystem;
            return r;
        }(),
    });
    return routines;
}

int findNative(const QString& package, const QString& name) {
    const auto& all = nativeRoutines();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].package == package && all[i].name == name) return static_cast<int>(i);
    return -1;
}

} // namespace zu::db::embedded
