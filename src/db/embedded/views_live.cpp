/*
 * Builds nine Oracle-style V$ views and the functions that fill them. liveViews pairs a column
 * list with a row function, which takes a LiveState and appends its rows to a LiveRows. Session,
 * process and counter rows come from the sessions in that state, parameter and buffer rows are
 * queried through the reading session's SQLite connection, and memory rows come from SQLite's
 * process-wide counters. The row functions keep nothing between calls. Rows of different views
 * join because both sides derive the same value: a SID, a statistic number, or an address made
 * from a tag and a SID.
 */
#include "db/embedded/instance.h"
#include "db/embedded/session.h"
#include "db/embedded/sqlite.h"
#include "db/embedded/views.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSysInfo>
#include <sqlite3.h>

// The live views: their rows are made from the session registry that every process of the instance shares,
// each time a statement reads them. A row names its columns; those it leaves out are NULL.
namespace zu::db::embedded {

namespace {

// Fills the fourth member with nullptr because these views supply a row function instead. The
// function must be a plain function or a captureless lambda, since it is held as a bare pointer.
SystemView live(const char* name, int since, std::vector<ViewColumn> columns,
                void (*rows)(const LiveState&, LiveRows&)) {
    return {name, since, std::move(columns), nullptr, rows};
}

// The tag fills the first four bytes and the index the last four, both with the high byte first.
// Session 7 with tag 0x5e55 gives 00 00 5E 55 00 00 00 07. Two columns join only if they use the
// same tag and the same index.
QByteArray address(quint32 tag, int index) {
    // RAW addresses as the dictionary shows them: 8 bytes, different per session and kind.
    QByteArray a(8, '\0');
    // The shifts run 24, 16, 8, 0, so 0x5e55 is stored as 00 00 5E 55 whatever the byte order of
    // the machine.
    for (int i = 0; i < 4; ++i)
        a[i] = static_cast<char>((tag >> (24 - 8 * i)) & 0xff);
    // The mask keeps one byte per step, so an index that turned negative when a hash was cast to
    // int still yields its 32 bits unchanged.
    for (int i = 0; i < 4; ++i)
        a[4 + i] = static_cast<char>((index >> (24 - 8 * i)) & 0xff);
    return a;
}

// The same eight bytes as text, for columns declared VARCHAR2(16) rather than RAW(8): tag 0x7a and
// session 5 give "0000007A00000005".
QString hexAddress(quint32 tag, int index) {
    return QString::fromLatin1(address(tag, index).toHex().toUpper());
}

// A made-up process that has no entry in the session registry. Its sid also serves as PID, as
// address index and, added to 1000, as the operating system process number.
struct Background {
    int sid;
    const char* name;
};
// sessionRows and processRows both walk this table, so an entry added here appears in both views
// with matching addresses. The sids must differ from those of registry sessions, or two rows would
// share a SID and an address.
const Background kBackground[] = {{1, "PMON"}, {2, "DBW0"}, {3, "LGWR"},
                                  {4, "CKPT"}, {5, "SMON"}, {6, "RECO"}};

// For PMON on a machine called host1 this gives "oracle@host1 (PMON)". Both views call it, so
// their PROGRAM columns agree.
QString backgroundProgram(const Background& b) {
    return QStringLiteral("oracle@%1 (%2)").arg(QSysInfo::machineHostName(), QLatin1String(b.name));
}

// Writes the background processes first, then one row per registry session. PADDR uses tag 0x9c0c
// with the sid, exactly as processRows does for ADDR, which is what lets the two views be joined.
void sessionRows(const LiveState& state, LiveRows& out) {
    // The background processes started an hour ago, as far as anyone can tell.
    const QDateTime started = QDateTime::fromMSecsSinceEpoch(state.nowMs - 3600 * 1000);
    // A session without a statement hash shows eight zero bytes here, not NULL, so the address
    // columns hold a value in every row.
    const Value noAddress = Value::fromRaw(QByteArray(8, '\0'));
    // USERNAME is left out and so is NULL, which sets these rows apart from user sessions.
    // LAST_CALL_ET works out to 3600, because the start time was itself taken as one hour before
    // nowMs.
    for (const Background& b : kBackground)
        out.add({
            {"SADDR", Value::fromRaw(address(0x5e55, b.sid))},
            {"SID", b.sid},
            {"SERIAL#", 1},
            {"AUDSID", 0},
            {"PADDR", Value::fromRaw(address(0x9c0c, b.sid))},
            {"USER#", 0},
            {"COMMAND", 0},
            {"OWNERID", 0},
            {"STATUS", "ACTIVE"},
            {"SERVER", "DEDICATED"},
            {"SCHEMA#", 0},
            {"SCHEMANAME", "SYS"},
            {"OSUSER", "oracle"},
            {"PROCESS", QString::number(1000 + b.sid)},
            {"MACHINE", QSysInfo::machineHostName()},
            {"TERMINAL", "UNKNOWN"},
            {"PROGRAM", backgroundProgram(b)},
            {"TYPE", "BACKGROUND"},
            {"SQL_ADDRESS", noAddress},
            {"SQL_HASH_VALUE", 0},
            {"PREV_SQL_ADDR", noAddress},
            {"PREV_HASH_VALUE", 0},
            {"MODULE_HASH", 0},
            {"ACTION_HASH", 0},
            {"FIXED_TABLE_SEQUENCE", 0},
            {"LOGON_TIME", started},
            {"LAST_CALL_ET", (state.nowMs - started.toMSecsSinceEpoch()) / 1000},
        });
    // Values are taken from the snapshot in state, so all rows of one read describe the same
    // reading of the registry and are timed against the same nowMs.
    for (const SessionRegistry::Session& s : state.sessions) {
        // The reading session is busy with this very statement.
        const bool self = s.sid == state.selfSid;
        // The order of the tests matters: a killed session shows KILLED even while a call is still
        // running. The reading session counts as active whatever its registry flag says.
        const QString status = s.killed             ? QStringLiteral("KILLED")
                               : (s.active || self) ? QStringLiteral("ACTIVE")
                                                    : QStringLiteral("INACTIVE");
        // AUDSID joins sid and serial in one number: sid 12 with serial 34 gives 12034. TADDR is
        // filled only while a transaction has a start time, and LOCKWAIT only while the session
        // waits; their tags 0x7a and 0x10c must match those in views_locks.cpp. For the reading
        // session COMMAND is 3, Oracle's code for SELECT, and LAST_CALL_ET is 0. Elsewhere a call
        // time later than nowMs is raised to 0 seconds instead of going negative.
        out.add({
            {"SADDR", Value::fromRaw(address(0x5e55, s.sid))},
            {"SID", s.sid},
            {"SERIAL#", s.serial},
            {"AUDSID", s.sid * 1000 + s.serial},
            {"PADDR", Value::fromRaw(address(0x9c0c, s.sid))},
            {"USER#", s.userId},
            {"USERNAME", s.username},
            {"COMMAND", self ? 3 : s.command},
            {"TADDR", s.transactionStartMs ? Value(hexAddress(0x7a, s.sid)) : Value()},
            {"LOCKWAIT", s.waiting ? Value(hexAddress(0x10c, s.sid)) : Value()},
            {"STATUS", status},
            {"SERVER", "DEDICATED"},
            {"SCHEMA#", s.userId},
            {"SCHEMANAME", s.schema},
            {"OSUSER", s.osuser},
            {"PROCESS", QString::number(s.pid)},
            {"MACHINE", s.machine},
            {"TERMINAL", s.terminal},
            {"PROGRAM", s.program},
            {"TYPE", "USER"},
            {"SQL_ADDRESS",
             s.sqlHash ? Value::fromRaw(address(0x5a1, static_cast<int>(s.sqlHash))) : noAddress},
            {"SQL_HASH_VALUE", static_cast<qint64>(s.sqlHash)},
            {"PREV_SQL_ADDR",
             s.prevHash ? Value::fromRaw(address(0x5a1, static_cast<int>(s.prevHash))) : noAddress},
            {"PREV_HASH_VALUE", static_cast<qint64>(s.prevHash)},
            {"MODULE", s.module},
            {"MODULE_HASH", static_cast<qint64>(SessionRegistry::hashOf(s.module))},
            {"ACTION", s.action},
            {"ACTION_HASH", s.action.isEmpty() ? 0 : static_cast<qint64>(SessionRegistry::hashOf(s.action))},
            {"CLIENT_INFO", s.clientInfo},
            {"FIXED_TABLE_SEQUENCE", 0},
            // The object a waiting writer wants to change; -1 when it waits for nothing.
            {"ROW_WAIT_OBJ#", s.waiting && s.waitObject > 0 ? s.waitObject : -1},
            {"ROW_WAIT_FILE#", 0},
            {"ROW_WAIT_BLOCK#", 0},
            {"ROW_WAIT_ROW#", 0},
            {"LOGON_TIME", s.logonTime},
            // Seconds in the present state: since the running call began, or since the last one ended.
            {"LAST_CALL_ET", self ? 0 : std::max<qint64>(0, state.nowMs - s.lastCallMs) / 1000},
        });
    }
}

// One row per session row of V$SESSION, with the same sid as PID and the same address as its
// PADDR. LATCHWAIT and LATCHSPIN are declared for the view but get no value, so they are NULL.
void processRows(const LiveState& state, LiveRows& out) {
    // BACKGROUND is set only in this loop; user processes leave it NULL, so a query can tell the
    // two kinds apart with IS NULL.
    for (const Background& b : kBackground)
        out.add({
            {"ADDR", Value::fromRaw(address(0x9c0c, b.sid))},
            {"PID", b.sid},
            {"SPID", QString::number(1000 + b.sid)},
            {"USERNAME", "oracle"},
            {"SERIAL#", 1},
            {"TERMINAL", "UNKNOWN"},
            {"PROGRAM", backgroundProgram(b)},
            {"BACKGROUND", "1"},
        });
    // The user name is cut to 15 characters to fit the VARCHAR2(15) declared for this column,
    // while V$SESSION.OSUSER shows it uncut. SPID comes from spid, whereas V$SESSION.PROCESS shows
    // pid.
    for (const SessionRegistry::Session& s : state.sessions)
        out.add({
            {"ADDR", Value::fromRaw(address(0x9c0c, s.sid))},
            {"PID", s.sid},
            {"SPID", QString::number(s.spid)},
            {"USERNAME", s.osuser.left(15)},
            {"SERIAL#", s.serial},
            {"TERMINAL", s.terminal},
            {"PROGRAM", s.program},
        });
}

// ---------------------------------------------------------------------------- the instance's settings

qint64 pragmaValue(sqlite3* db, const char* pragma) {
    Stmt s(db, pragma);
    return s.step() ? s.int64(0) : 0;
}

// Works in two passes: the stored settings in their order, with measured values put over them,
// then the measured and fixed settings that the table lacks. A setting thus appears even if
// zdb_parameters has no row for it.
void parameterRows(const LiveState& state, LiveRows& out) {
    sqlite3* db = state.session.db();
    // Read before the cache size, which may need it to turn pages into bytes.
    const qint64 pageSize = pragmaValue(db, "PRAGMA page_size");
    // A negative cache size is in KiB, a positive one in pages.
    const qint64 cache = pragmaValue(db, "PRAGMA cache_size");
    // A cache size of -2000 gives 2000 * 1024 = 2048000 bytes; 500 pages of 4096 bytes give the
    // same 2048000.
    const qint64 cacheBytes = cache < 0 ? -cache * 1024 : cache * pageSize;
    // The registry has one slot per session, so its fixed slot count is the limit shown for both
    // processes and sessions.
    const QString slotCount = QString::number(SessionRegistry::kSlots);
    // The type is Oracle's parameter type code: 2 for a string, 3 for an integer, 6 for a big
    // integer. The description is used only if the table has no row of that name.
    struct Measured {
        const char* name;
        int type;
        QString value;
        const char* description;
    };
    // Evaluated anew on each read, so a changed cache size or dump directory shows up in the next
    // query.
    const Measured measured[] = {
        {"db_block_size", 3, QString::number(pageSize), "Size of database block in bytes"},
        {"db_cache_size", 6, QString::number(cacheBytes),
         "Size of DEFAULT buffer pool for standard block size buffers"},
        // The cache is sized in bytes, not in buffers.
        {"db_block_buffers", 3, QStringLiteral("0"), "Number of database blocks cached in memory"},
        {"processes", 3, slotCount, "user processes"},
        {"sessions", 3, slotCount, "user and system sessions"},
        {"user_dump_dest", 2, userDumpDest(state.session), "User process dump directory"},
        {"background_dump_dest", 2, backgroundDumpDest(state.session), "Detached process dump directory"},
        // Where the data files the instance names go: its own folder.
        {"db_create_file_dest", 2, backgroundDumpDest(state.session), "default database location"},
        {"undo_management", 2, QStringLiteral("MANUAL"), "instance runs in SMU mode if MANUAL"},
    };
    // The stored settings, with what the instance measures in place of a stored value.
    Stmt s(db, "SELECT num, name, type, value, isdefault, description FROM zdb_parameters ORDER BY num");
    // Rows arrive ordered by num, so after the loop this holds the highest number in use. With
    // stored numbers up to 40 the first added setting gets 41; with an empty table it gets 1.
    qint64 last = 0;
    // Collects the stored names so that the second pass does not list one twice. The comparison is
    // case-sensitive, so stored names must be spelled as in the tables here.
    QSet<QString> seen;
    while (s.step()) {
        const QString name = s.text(1);
        QString value = s.text(3);
        qint64 type = s.int64(2);
        // Only value and type are replaced. NUM, ISDEFAULT and DESCRIPTION remain as stored, even
        // where the measured value differs from the stored one.
        for (const Measured& m : measured)
            if (name == QLatin1String(m.name)) {
                value = m.value;
                type = m.type;
            }
        // Kept outside the row because the added settings continue from it.
        last = s.int64(0);
        seen.insert(name);
        out.add({{"NUM", last},
                 {"NAME", name},
                 {"TYPE", type},
                 {"VALUE", value},
                 {"DISPLAY_VALUE", value},
                 {"ISDEFAULT", s.text(4)},
                 {"DESCRIPTION", s.text(5)}});
    }
    // Adds a setting only if the table did not have it, and uses up a number only then, so skipped
    // names leave no gap in NUM. It does not record the name in seen, so the names passed to it
    // must differ from one another.
    auto extra = [&](const char* name, int type, const QString& value, const char* description) {
        if (seen.contains(QLatin1String(name))) return;
        out.add({{"NUM", ++last},
                 {"NAME", name},
                 {"TYPE", type},
                 {"VALUE", value},
                 {"DISPLAY_VALUE", value},
                 {"ISDEFAULT", "TRUE"},
                 {"DESCRIPTION", description}});
    };
    // Offers all measured settings again; those already written with a stored row are dropped by
    // the check in extra.
    for (const Measured& m : measured)
        extra(m.name, m.type, m.value, m.description);
    // Fixed fallbacks: a row of the same name in zdb_parameters takes precedence with its own
    // value.
    extra("open_cursors", 3, QStringLiteral("300"), "max # cursors per session");
    extra("job_queue_processes", 3, QStringLiteral("10"), "number of job queue slave processes");
    extra("compatible", 2, QStringLiteral("10.2.0"),
          "Database will be completely compatible with this software version");
}

// ---------------------------------------------------------------------------- memory and cached pages

void pgaRows(const LiveState&, LiveRows& out) {
    // What SQLite has allocated in this process: every connection of every instance it opened.
    sqlite3_int64 used = 0, highwater = 0;
    // The final 0 leaves the high-water mark alone. Passing 1 would reset it for the whole process
    // each time someone reads the view.
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &highwater, 0);
    // A negative argument only asks for the present limit without changing it; 0 comes back when
    // no limit is set.
    const qint64 limit = sqlite3_soft_heap_limit64(-1);
    // With a limit of 100 MB and 30 MB used, the auto target is 70 MB. It is 0 when usage has
    // reached the limit or no limit is set. In use and allocated show the same figure, as only one
    // current figure is asked of SQLite.
    const struct {
        const char* name;
        qint64 value;
    } rows[] = {
        {"aggregate PGA target parameter", limit},
        {"aggregate PGA auto target", limit > used ? limit - used : 0},
        {"total PGA inuse", used},
        {"total PGA allocated", used},
        {"maximum PGA allocated", highwater},
    };
    for (const auto& r : rows)
        out.add({{"NAME", r.name}, {"VALUE", r.value}, {"UNIT", "bytes"}});
}

// Reads dbstat, which visits the pages of the whole database, so the cost grows with the file and
// not with the cache. The inner join takes the owning table's name from the schema and drops pages
// that have no schema entry, such as those of the schema table itself.
void bufferRows(const LiveState& state, LiveRows& out) {
    // SQLite cannot say which pages its cache holds: every page of each table and index is shown.
    // A SQLite built without its page statistics leaves the view empty.
    if (!sqlite3_compileoption_used("ENABLE_DBSTAT_VTAB")) return;
    const auto catalog = state.session.catalog();
    Stmt s(state.session.db(), "SELECT d.pageno, d.name, m.tbl_name FROM dbstat d "
                               "JOIN sqlite_schema m ON m.name = d.name ORDER BY d.pageno");
    // There is a row per page but far fewer names, so each name is looked up in the catalog once
    // per type and then answered from here.
    QHash<QString, qint64> ids;
    // Turns a SQLite name of the form OWNER.NAME into a dictionary id, or 0 if there is none. The
    // type is part of the key, because the same name is tried as an index and as a table, with
    // different results.
    auto objectId = [&](const QString& sqliteName, const char* type) -> qint64 {
        const QString key = QLatin1String(type) + u' ' + sqliteName;
        const auto it = ids.constFind(key);
        if (it != ids.cend()) return *it;
        // Splits at the first dot: "SCOTT.EMP" becomes owner SCOTT and name EMP. A name without a
        // dot, or one that starts with a dot, is not looked up at all.
        const int dot = sqliteName.indexOf(u'.');
        const ObjectInfo* o =
            dot > 0 ? catalog->object(sqliteName.left(dot), sqliteName.mid(dot + 1), QLatin1String(type))
                    : nullptr;
        // Misses are stored as 0 too, so an internal table with many pages costs only one failed
        // lookup per type.
        return ids.insert(key, o ? o->id : 0).value();
    };
    // For a table's own pages the index lookup fails and the second one finds the table. An
    // automatic index such as sqlite_autoindex_SCOTT.EMP_1 takes the same path, through its
    // tbl_name SCOTT.EMP.
    while (s.step()) {
        // An index the dictionary knows is its own object; a constraint's index counts with its table.
        qint64 objd = objectId(s.text(1), "INDEX");
        if (!objd) objd = objectId(s.text(2), "TABLE");
        if (!objd) continue; // the instance's internal tables are no object of the dictionary
        out.add({{"FILE#", 1}, {"BLOCK#", s.int64(0)}, {"OBJD", objd}, {"STATUS", "xcur"}});
    }
}

// ---------------------------------------------------------------------------- statistics

// The statistics the engine counts, by their stable numbers. Classes as Oracle's: 1 user, 8 cache, 64 SQL.
struct Statistic {
    // The value shown as STATISTIC# in V$STATNAME, V$SESSTAT and V$SYSSTAT. Queries join the views
    // on it, so it must be unique and is independent of the position in the table.
    int number;
    const char* name;
    int cls;
    // Index into a session's counters, except for StatCount, which marks a value that valueOf
    // computes.
    SessionRegistry::Stat stat;
};
// The views list the statistics in this order. A new entry needs no other change here if it has a
// counter of its own; a second computed one would need its own case in valueOf.
const Statistic kStatistics[] = {
    {0, "logons cumulative", 1, SessionRegistry::LogonsCumulative},
    {1, "logons current", 1, SessionRegistry::LogonsCurrent},
    {2, "opened cursors cumulative", 1, SessionRegistry::OpenedCursorsCumulative},
    {3, "opened cursors current", 1, SessionRegistry::OpenedCursorsCurrent},
    {4, "user commits", 1, SessionRegistry::UserCommits},
    {5, "user rollbacks", 1, SessionRegistry::UserRollbacks},
    {6, "user calls", 1, SessionRegistry::UserCalls},
    {9, "session logical reads", 1, SessionRegistry::StatCount}, // consistent gets + db block gets
    {12, "CPU used by this session", 1, SessionRegistry::CpuUsed},
    {20, "session pga memory", 1, SessionRegistry::PgaMemory},
    {21, "session pga memory max", 1, SessionRegistry::PgaMemoryMax},
    {40, "db block gets", 8, SessionRegistry::DbBlockGets},
    {41, "consistent gets", 8, SessionRegistry::ConsistentGets},
    {42, "physical reads", 8, SessionRegistry::PhysicalReads},
    {43, "db block changes", 8, SessionRegistry::BlockChanges},
    {44, "physical writes", 8, SessionRegistry::PhysicalWrites},
    {180, "table scan rows gotten", 64, SessionRegistry::TableScanRowsGotten},
    {181, "sorts (memory)", 64, SessionRegistry::SortsMemory},
    {200, "parse count (total)", 64, SessionRegistry::ParseCount},
    {201, "parse count (hard)", 64, SessionRegistry::ParseCountHard},
    {202, "execute count", 64, SessionRegistry::ExecuteCount},
};

// Gives one statistic from a set of counters, be it one session's or the instance's total, so
// V$SESSTAT and V$SYSSTAT compute it alike.
qint64 valueOf(const Statistic& st, const SessionRegistry::Stats& stats) {
    // This test must come before the indexing below, because StatCount is not a counter. With 30
    // consistent gets and 12 block gets the result is 42.
    if (st.stat == SessionRegistry::StatCount)
        return stats[SessionRegistry::ConsistentGets] + stats[SessionRegistry::DbBlockGets];
    return stats[st.stat];
}

// Depends only on the fixed table, so the rows are the same whatever sessions exist.
void statNameRows(const LiveState&, LiveRows& out) {
    for (const Statistic& st : kStatistics)
        out.add({{"STATISTIC#", st.number}, {"NAME", st.name}, {"CLASS", st.cls}});
}

// Gives one row per session and statistic: 3 sessions with the 21 statistics make 63 rows. The
// background processes of V$SESSION are not in the registry's list and have no rows here.
void sessStatRows(const LiveState& state, LiveRows& out) {
    for (const SessionRegistry::Session& s : state.sessions)
        for (const Statistic& st : kStatistics)
            out.add({{"SID", s.sid}, {"STATISTIC#", st.number}, {"VALUE", valueOf(st, s.stats)}});
}

// Starts from a copy of the ended sessions' counters, so adding the live ones does not alter the
// state.
void sysStatRows(const LiveState& state, LiveRows& out) {
    // The live sessions and those that ended; a current state (open cursors, memory) only of the live.
    SessionRegistry::Stats total = state.ended;
    // Adds the raw counters first and derives logical reads afterwards, which gives the same
    // figure as adding up each session's own. The memory maximum is likewise a sum over sessions,
    // not the largest one.
    for (const SessionRegistry::Session& s : state.sessions)
        for (int k = 0; k < SessionRegistry::kStats; ++k)
            total[k] += s.stats[k];
    for (const Statistic& st : kStatistics)
        out.add(
            {{"STATISTIC#", st.number}, {"NAME", st.name}, {"CLASS", st.cls}, {"VALUE", valueOf(st, total)}});
}

// Shows four of the counters in V$SESSTAT, one column each instead of one row each, so both views
// agree for the same reading.
void sessIoRows(const LiveState& state, LiveRows& out) {
    for (const SessionRegistry::Session& s : state.sessions)
        out.add({
            {"SID", s.sid},
            {"BLOCK_GETS", s.stats[SessionRegistry::DbBlockGets]},
            {"CONSISTENT_GETS", s.stats[SessionRegistry::ConsistentGets]},
            {"PHYSICAL_READS", s.stats[SessionRegistry::PhysicalReads]},
            {"BLOCK_CHANGES", s.stats[SessionRegistry::BlockChanges]},
            // Readers never undo another session's changes to see their snapshot.
            {"CONSISTENT_CHANGES", 0},
        });
}

} // namespace

// The keys in a row function must be spelled like the column names listed here. A declared column
// may lack a key: OWNERID is filled for background processes but is NULL for user sessions. When a
// column is added, its row function needs the matching key too.
std::vector<SystemView> liveViews() {
    return {
        live("V$SESSION", 6,
             {
                 {"SADDR", "RAW(8)", nullptr},
                 {"SID", "NUMBER", nullptr},
                 {"SERIAL#", "NUMBER", nullptr},
                 {"AUDSID", "NUMBER", nullptr},
                 {"PADDR", "RAW(8)", nullptr},
                 {"USER#", "NUMBER", nullptr},
                 {"USERNAME", "VARCHAR2(30)", nullptr},
                 {"COMMAND", "NUMBER", nullptr},
                 {"OWNERID", "NUMBER", nullptr},
                 {"TADDR", "VARCHAR2(16)", nullptr},
                 {"LOCKWAIT", "VARCHAR2(16)", nullptr},
                 {"STATUS", "VARCHAR2(8)", nullptr},
                 {"SERVER", "VARCHAR2(9)", nullptr},
                 {"SCHEMA#", "NUMBER", nullptr},
                 {"SCHEMANAME", "VARCHAR2(30)", nullptr},
                 {"OSUSER", "VARCHAR2(30)", nullptr},
                 {"PROCESS", "VARCHAR2(12)", nullptr},
                 {"MACHINE", "VARCHAR2(64)", nullptr},
                 {"TERMINAL", "VARCHAR2(30)", nullptr},
                 {"PROGRAM", "VARCHAR2(48)", nullptr},
                 {"TYPE", "VARCHAR2(10)", nullptr},
                 {"SQL_ADDRESS", "RAW(8)", nullptr},
                 {"SQL_HASH_VALUE", "NUMBER", nullptr},
                 {"PREV_SQL_ADDR", "RAW(8)", nullptr},
                 {"PREV_HASH_VALUE", "NUMBER", nullptr},
                 {"MODULE", "VARCHAR2(48)", nullptr},
                 {"MODULE_HASH", "NUMBER", nullptr},
                 {"ACTION", "VARCHAR2(32)", nullptr},
                 {"ACTION_HASH", "NUMBER", nullptr},
                 {"CLIENT_INFO", "VARCHAR2(64)", nullptr},
                 {"FIXED_TABLE_SEQUENCE", "NUMBER", nullptr},
                 {"ROW_WAIT_OBJ#", "NUMBER", nullptr},
                 {"ROW_WAIT_FILE#", "NUMBER", nullptr},
                 {"ROW_WAIT_BLOCK#", "NUMBER", nullptr},
                 {"ROW_WAIT_ROW#", "NUMBER", nullptr},
                 {"LOGON_TIME", "DATE", nullptr},
                 {"LAST_CALL_ET", "NUMBER", nullptr},
             },
             sessionRows),
        live("V$PROCESS", 2,
             {
                 {"ADDR", "RAW(8)", nullptr},
                 {"PID", "NUMBER", nullptr},
                 {"SPID", "VARCHAR2(12)", nullptr},
                 {"USERNAME", "VARCHAR2(15)", nullptr},
                 {"SERIAL#", "NUMBER", nullptr},
                 {"TERMINAL", "VARCHAR2(30)", nullptr},
                 {"PROGRAM", "VARCHAR2(48)", nullptr},
                 {"BACKGROUND", "VARCHAR2(1)", nullptr},
                 {"LATCHWAIT", "VARCHAR2(8)", nullptr},
                 {"LATCHSPIN", "VARCHAR2(8)", nullptr},
             },
             processRows),
        live("V$PARAMETER", 4,
             {
                 {"NUM", "NUMBER", nullptr},
                 {"NAME", "VARCHAR2(64)", nullptr},
                 {"TYPE", "NUMBER", nullptr},
                 {"VALUE", "VARCHAR2(512)", nullptr},
                 {"DISPLAY_VALUE", "VARCHAR2(512)", nullptr},
                 {"ISDEFAULT", "VARCHAR2(9)", nullptr},
                 {"DESCRIPTION", "VARCHAR2(64)", nullptr},
             },
             parameterRows),
        live("V$PGASTAT", 4,
             {
                 {"NAME", "VARCHAR2(64)", nullptr},
                 {"VALUE", "NUMBER", nullptr},
                 {"UNIT", "VARCHAR2(12)", nullptr},
             },
             pgaRows),
        live("V$BH", 4,
             {
                 {"FILE#", "NUMBER", nullptr},
                 {"BLOCK#", "NUMBER", nullptr},
                 {"OBJD", "NUMBER", nullptr},
                 {"STATUS", "VARCHAR2(10)", nullptr},
             },
             bufferRows),
        live("V$STATNAME", 5,
             {
                 {"STATISTIC#", "NUMBER", nullptr},
                 {"NAME", "VARCHAR2(64)", nullptr},
                 {"CLASS", "NUMBER", nullptr},
             },
             statNameRows),
        live("V$SESSTAT", 5,
             {
                 {"SID", "NUMBER", nullptr},
                 {"STATISTIC#", "NUMBER", nullptr},
                 {"VALUE", "NUMBER", nullptr},
             },
             sessStatRows),
        live("V$SYSSTAT", 5,
             {
                 {"STATISTIC#", "NUMBER", nullptr},
                 {"NAME", "VARCHAR2(64)", nullptr},
                 {"CLASS", "NUMBER", nullptr},
                 {"VALUE", "NUMBER", nullptr},
             },
             sysStatRows),
        live("V$SESS_IO", 5,
             {
                 {"SID", "NUMBER", nullptr},
                 {"BLOCK_GETS", "NUMBER", nullptr},
                 {"CONSISTENT_GETS", "NUMBER", nullptr},
                 {"PHYSICAL_READS", "NUMBER", nullptr},
                 {"BLOCK_CHANGES", "NUMBER", nullptr},
                 {"CONSISTENT_CHANGES", "NUMBER", nullptr},
             },
             sessIoRows),
    };
}

} // namespace zu::db::embedded
