#pragma once

#include "db/embedded/ast.h"
#include "db/embedded/instance.h"
#include "db/embedded/trace.h"
#include "db/embedded/translator.h"

#include <QHash>
#include <QSet>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

class QThread;
struct sqlite3;
struct sqlite3_stmt;

namespace zu::db::embedded {

class DataFiles;
class EmbeddedCursor;
class LiveRows;
struct LiveState;
struct SystemView;

// One log-on to an instance: a SQLite connection of its own, so that every session has its own
// transaction as in Oracle. Not thread-safe; use a session from one thread at a time.
class EmbeddedSession {
public:
    EmbeddedSession(std::shared_ptr<Instance> instance, const QString& user);
    ~EmbeddedSession();
    EmbeddedSession(const EmbeddedSession&) = delete;
    EmbeddedSession& operator=(const EmbeddedSession&) = delete;

    sqlite3* db() const { return m_db; }
    const QString& user() const { return m_user; }
    Instance& instance() { return *m_instance; }
    // The data files of the instance as this session's connection has them attached.
    DataFiles& dataFiles() { return *m_files; }
    // ORA-03114 after log-off.
    void checkOpen() const;

    // The current dictionary (loaded again when another session changed it).
    std::shared_ptr<const Catalog> catalog();
    std::shared_ptr<const Translation> translate(const QString& text,
                                                 const QHash<QString, DataType>& bindTypes);

    bool inTransaction() const;
    // Starts the session's transaction before its first change (takes the instance's write lock); while
    // it waits for the lock, the registry shows the object it wants to write (0: none in particular).
    void beginWrite(qint64 object = 0);
    void commit();
    void rollback();
    // SAVEPOINT name: opens the transaction when none is open (it takes the write lock as a change would);
    // a name used again moves to here.
    void savepoint(const QString& name);
    // ROLLBACK TO name: undoes what followed the savepoint and forgets the later ones; the transaction
    // stays open. ORA-01086 for a name this transaction has not set.
    void rollbackTo(const QString& name);
    void executeDdl(const ast::Statement& statement);
    // Ends the session: commits (normal log-off) or rolls back, and closes the connection.
    void logOff(bool commitWork);

    // Enters the session in the live registry after a successful log-on. A job queue session names its
    // program.
    void start(const UserInfo& user, const QString& jobProgram = {});
    bool jobSession() const { return m_jobSession; }
    int sid() const { return m_live.sid; }
    int serial() const { return m_live.serial; }
    qint64 spid() const { return m_live.spid; }
    qint64 userId() const { return m_live.userId; }
    // The session's slot in the live registry; -1 before it is entered there.
    int liveSlot() const { return m_live.slot; }
    // Every call begins and ends here: a session killed meanwhile gets ORA-00028 (then ORA-01012).
    void beginCall(const QString& sql);
    void endCall(qint64 rows);
    // Raises when the session was killed (fetches check it too).
    void checkKilled();
    // Whether the session was killed, here or by another process, without ending it: a long wait inside a
    // call asks this.
    bool markedKilled() const;
    // ALTER SYSTEM KILL SESSION 'sid,serial#' [IMMEDIATE].
    void killSession(const QString& target);
    // Called by another session of this process that killed this one, or by the process's watcher for a
    // kill from elsewhere: its work is rolled back now.
    void killedHere();
    // Held while the program uses the session (a call, a fetch, a commit, closing a cursor), so that the
    // watcher that ends a killed session never does it in the middle of one.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> use() { return std::unique_lock(m_use); }
    [[nodiscard]] std::unique_lock<std::recursive_mutex> tryUse() {
        return std::unique_lock(m_use, std::try_to_lock);
    }
    // The rows of a live view as this call sees them: made at the first reading in the call, then the
    // same for every reading until the next call (joins and subqueries read one picture).
    std::shared_ptr<const LiveRows> liveRows(const SystemView& view);
    // A row this session's transaction changed (SQLite's update hook).
    void noteChange(const char* table, qint64 rowid);
    // Counts for the session's statistics; the registry gets them when the call ends.
    void count(SessionRegistry::Stat stat, qint64 n = 1) { m_stats[stat] += n; }
    // What the running call has counted so far.
    qint64 counted(SessionRegistry::Stat stat) const { return m_stats[stat]; }
    Tracer& tracer() { return m_tracer; }
    // Hands the counts to the registry now when no call is running (one would at its end); a cursor
    // that read its statement's rows counts them and what reading them cost for the statement.
    void publishStats(SqlArea::Ref statement = {}, qint64 rows = 0);
    // The statement of the running call in the shared SQL area.
    SqlArea::Ref callStatement() const { return m_callStatement; }
    // A cursor of the running call's statement is open (its place in the session's list, -1 for none),
    // or closed.
    int cursorOpened();
    void cursorClosed(int place);

    // Prepared statements, kept per SQLite text.
    sqlite3_stmt* acquire(const QString& sql);
    void release(sqlite3_stmt* stmt);

    // Cursors still reading from SQLite; they read to the end before the session changes data.
    void addCursor(EmbeddedCursor* cursor) { m_cursors.insert(cursor); }
    void removeCursor(EmbeddedCursor* cursor) { m_cursors.remove(cursor); }
    void drainCursors();

    // The connection's last SQLite error as an Oracle error. dml is I, U or D for constraint texts.
    [[noreturn]] void raise(char dml = 0, const Translation* t = nullptr);

    // State of the server packages for this session.
    QString logParamTool;
    QHash<QString, qint64> currvals;

private:
    void runDdl(const ast::Statement& statement);
    void publishTransaction();
    void gatherStats();
    // The running call's statement in the shared SQL area: counted, loaded when it is not there.
    void statementStarted(int command);
    void statementEnded(qint64 rows, qint64 cpuUs);
    // What reading a cursor after its call cost, for its statement.
    void statementRead(SqlArea::Ref statement);
    // The object a DDL statement changes (0 for none), as the dictionary knows it before the change.
    qint64 ddlObject(const ast::Statement& statement);
    // Runs BEGIN, COMMIT or ROLLBACK; false with SQLite's error left on the connection.
    bool control(sqlite3_stmt* stmt);
    static int busy(void* self, int count);
    void endTransaction();
    void tearDown();
    // The online rollback segment the next transaction is given.
    int rollbackSegment();

    std::shared_ptr<Instance> m_instance;
    QString m_user;
    sqlite3* m_db = nullptr;
    std::unique_ptr<DataFiles> m_files;
    std::shared_ptr<const Catalog> m_catalog;
    quint64 m_catalogStamp = 0;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_commit = nullptr;
    sqlite3_stmt* m_rollback = nullptr;
    bool m_waiting = false;
    qint64 m_waitObject = 0;
    sqlite3_stmt* m_segments = nullptr;
    // The online rollback segments as of a dictionary stamp.
    std::vector<int> m_online;
    bool m_onlineKnown = false;
    quint64 m_onlineVersion = 0;
    quint64 m_transactions = 0;
    QHash<QString, sqlite3_stmt*> m_statements;
    QSet<sqlite3_stmt*> m_cached;
    QSet<sqlite3_stmt*> m_busy;
    QSet<EmbeddedCursor*> m_cursors;
    SessionRegistry::Session m_live;
    QString m_callSql, m_callShown; // the last statement and its text as the registry shows it
    quint32 m_callHash = 0;
    SqlArea::Ref m_callStatement;
    QHash<quint32, SqlArea::Ref> m_areaRefs; // where this session found each statement
    qint64 m_callStartUs = 0;
    bool m_killed = false;
    bool m_jobSession = false;
    mutable bool m_killReported = false;
    qint64 m_transactionStartMs = 0;
    SessionRegistry::Xid m_xid;
    // What the open transaction changed: every row change counts, each row is listed once.
    struct ChangedTable {
        QByteArray name;     // SQLite's name
        qint64 objectId = 0; // 0: not looked up yet, -1: no object of the dictionary
        qint64 rows = 0;     // its rows in m_changes
    };
    struct ChangedRow {
        int table;
        qint64 rowid;
        bool operator==(const ChangedRow&) const = default;
    };
    struct ChangedRowHash {
        size_t operator()(const ChangedRow& r) const {
            return std::hash<qint64>()(r.rowid) * 31u + static_cast<size_t>(r.table);
        }
    };
    std::vector<ChangedTable> m_changedTables;
    int m_lastTable = -1;
    std::vector<ChangedRow> m_changes;
    std::unordered_set<ChangedRow, ChangedRowHash> m_changed;
    qint64 m_usedUrec = 0;
    size_t m_publishedRows = 0; // the rows of m_changes the registry has
    struct Savepoint {
        QString name;
        QByteArray sqliteName; // never the user's text
        size_t changes = 0;    // m_changes when it was set
        qint64 usedUrec = 0;
    };
    std::vector<Savepoint> m_savepoints;
    quint64 m_savepointCount = 0;
    bool m_changesPublished = true;
    SessionRegistry::Stats m_stats{}; // counted since the last call ended
    bool m_inCall = false;
    qint64 m_cpuStartUs = 0, m_cpuUs = 0, m_cpuShown = 0, m_pga = 0, m_pgaMax = 0, m_pgaSampledMs = 0;
    std::shared_ptr<LiveState> m_liveState;
    QHash<const SystemView*, std::shared_ptr<const LiveRows>> m_liveRows;
    QThread* m_thread; // a kill from this thread may roll the session back at once
    std::recursive_mutex m_use;
    Tracer m_tracer{*this};
};

} // namespace zu::db::embedded
